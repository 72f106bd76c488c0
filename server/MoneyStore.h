#pragma once

#include "ServerStore.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QUrlQuery>
#include <optional>

// Money at the counter over the server's store: results of fixtures and special events,
// the winnings of a bet and their payout, client accounts with their deposits, and the
// payout requests of client accounts. Amounts are whole cents.
//
// Tables (see server/README.md):
//   fixture_results(fixture_id, ht_home, ht_away, ft_home, ft_away, settled_at)
//   event_results(event_id, winner_id, settled_at)
//   win_payouts(bet_id, receipt, amount_cents, paid_at, session_no)
//   accounts(account_id, user_name, mobile, email, balance_cents, opened_at, session_no)
//   deposits(deposit_id, receipt, account_id, amount_cents, session_no, placed_at,
//            confirmed, confirmed_at, trans_num)
//   payout_requests(wid, rcode, receipt_code, account_id, amount_cents, charge_cents,
//                   status, wrong_codes, created_at, completed_at, session_no, forced,
//                   reason, approved)
class MoneyStore
{
public:
    explicit MoneyStore(ServerStore &store) : m_store(store) { }

    // ---- results ----
    struct Score
    {
        int home = 0;
        int away = 0;
    };
    // Records a fixture's half-time and full-time scores. False with why when the fixture
    // is unknown, the scores disagree, or it was settled before with other scores.
    bool SettleFixture(int fixtureId, Score halfTime, Score fullTime, QString &why);
    // Records the winning competitor of a special event.
    bool SettleEvent(int eventId, int winnerId, QString &why);
    // A bet may not be taken on a fixture or special event that has its result.
    bool FixtureSettled(int fixtureId) const;
    bool EventSettled(int eventId) const;

    // ---- winnings ----
    enum class WinState {
        Unknown, // no confirmed bet has this receipt
        Open, // some event of the bet has no result yet
        Lost,
        Payable,
        Paid,
        TooLarge, // won more than the server can count
    };
    struct Winnings
    {
        WinState state = WinState::Unknown;
        int betId = 0;
        qint64 amountCents = 0;
        QString paidAt; // local date and time of the payout
        int paidBySession = 0;
        bool paidNow = false; // PayWinnings recorded this payout
    };
    Winnings FindWinnings(const QString &receipt) const;
    // Records the payout of a payable receipt; the winnings as they stood, Paid when this
    // call paid them. Runs in one transaction with the check.
    Winnings PayWinnings(const QString &receipt, int sessionNumber);

    // ---- accounts ----
    struct Account
    {
        QString id; // "ST" and six digits
        QString userName;
        QString mobile; // dialling code and number, digits
        QString email;
        qint64 balanceCents = 0;
    };
    std::optional<Account> FindAccount(const QString &id) const; // case-insensitive
    std::optional<Account> FindAccountByMobile(const QString &mobile) const;
    std::optional<Account> FindAccountByEmail(const QString &email) const;
    std::optional<Account> FindAccountByUser(const QString &userName) const;
    bool UserNameTaken(const QString &userName) const; // by an account or an operator
    bool IsOperatorName(const QString &userName) const;
    bool KnownDiallingCode(const QString &digits) const; // digits start with a known code
    Account OpenAccount(const QString &userName, const QString &mobile, const QString &email,
                        int sessionNumber);

    // ---- deposits ----
    struct Deposit
    {
        int id = 0;
        QString receipt;
        QString accountId;
        qint64 amountCents = 0;
        int sessionNumber = 0;
        bool confirmed = false;
        int transNumber = 0;
    };
    // Deposit ids lie above every bet id, so the confirmation can tell them apart.
    static constexpr int FirstDepositId = 800000001;
    Deposit StoreDeposit(const QString &accountId, qint64 amountCents, int sessionNumber);
    std::optional<Deposit> FindDeposit(int id) const;
    // Marks the deposit confirmed and credits the account; false when it already was.
    bool ConfirmDeposit(int id, const QDateTime &at, int &transNumber);
    // A text message with a receipt that is no bet's (sms_messages).
    void RecordSms(int sessionNumber, const QString &telephone, const QString &receipt,
                   const QString &text);

    // ---- payout requests ----
    // REQSTATUS values of a payout request.
    enum RequestStatus {
        NoCodeNeeded = 11, // paid against the fixed code 482615, no client code
        Open = 12, // waiting for the receipt code; may be forced
        Locked = 17, // three wrong receipt codes
        CodeOnly = 18, // a wrong receipt code was given: the code is needed, no forcing
        Completed = 20,
        Forced = 21, // paid without the code, waiting for an administrator
    };
    static constexpr int WrongCodesToLock = 3;
    static constexpr const char NoCodeReceiptCode[] = "482615";
    static constexpr const char ForcedReceiptCode[] = "6148";
    static constexpr int ReceiptCodeLength = 6;
    static constexpr int MinCommentLength = 5;
    struct PayoutRequest
    {
        int wid = 0;
        QString requestCode; // eight letters
        QString receiptCode; // digits
        QString accountId;
        QString userName;
        qint64 amountCents = 0;
        qint64 chargeCents = 0;
        int status = Open;
        int wrongCodes = 0;
        QString createdAt;
        QString completedAt;
        int sessionNumber = 0; // the terminal that paid it
        bool forced = false;
        QString reason;
        qint64 NetCents() const { return amountCents - chargeCents; }
    };
    // A client's request, as the account's web pages would make it. False with why when the
    // account is unknown or the amounts do not fit its balance.
    bool CreatePayoutRequest(const QString &account, qint64 amountCents, qint64 chargeCents,
                             bool noCode, PayoutRequest &request, QString &why);
    std::optional<PayoutRequest> FindPayoutRequest(const QString &requestCode) const;
    std::optional<PayoutRequest> FindPayoutRequest(int wid) const;
    QList<PayoutRequest> PayoutRequests() const;
    // One receipt-code attempt on an open request: Completed or the refusal's text.
    struct EffectResult
    {
        int errCode = 0; // 0 paid; see server/README.md
        QString message;
    };
    EffectResult EffectPayout(int wid, const QString &receiptCode, bool forced,
                              const QString &reason, int sessionNumber);

    // The demo's money: two settled fixtures of yesterday, a winning and a lost receipt
    // sold by the demo user, an account with a balance and two payout requests; their
    // numbers and codes go to meta. Does nothing without the demo user or when done before.
    void SeedDemo();
    // The demo's receipts, account and request (from meta), as NAME=value lines.
    QStringList DemoInfo() const;

    // Draws a receipt number that is neither a bet's nor a deposit's, from the system's
    // random source, so the next receipt cannot be told from the last one.
    static QString DrawReceiptNumber(const QSqlDatabase &db);

private:
    ServerStore &m_store;
};

// "12.50", "12,5", "12" -> cents; false for anything else (at most two decimals).
bool ParseMoneyCents(const QString &text, qint64 &cents);
QString MoneyText(qint64 cents); // "12.50", "-0.05"
QString LocalTimeText(const QString &isoUtc); // "2026-12-12 23:59:01"

// Admin commands /__admin/settle and /__admin/payoutrequest: true when command is one of
// them; body gets NAME=value lines and status the HTTP status.
bool MoneyAdminCommand(ServerStore &store, const QString &command, const QUrlQuery &query,
                       int &status, QByteArray &body);

