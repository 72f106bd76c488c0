/*
 * Sends the KPXUBPLACE confirmation of a placed bet or deposit over the shared F_GetWebData link
 * and turns the reply into a TPlacementConfirmation. When the placement is not confirmed, the
 * operator is told why. On confirmation, ReceiptDateText builds the receipt's time from six reply
 * fields, and FormatReceiptDate renders it in the current locale.
 */
#include "PlacementConfirm.h"

#include "config/BaseStringList.h"
#include "config/Globals.h"
#include "config/ProcedureKeys.h"
#include "config/TextList.h"
#include "platform/Messages.h"
#include "serverlink/GetWebData.h"

#include <QDateTime>
#include <QLocale>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcLink)

TPlacementConfirmation ConfirmPlacement(int betId, int receiptNumber,
                                        const TPlacementWords &words, TBaseStringList &reply)
{
    TPlacementConfirmation result;
    // The reply is cleared first so that, with no link, it carries no stale ERRCODE and the result
    // cannot count as answered.
    reply.Clear();
    if (!F_GetWebData) {
        result.StatusCode = TF_GetWebData::StatusConnectionFailed;
    } else {
        const QString data = QStringLiteral("Data3=") + QString::number(betId)
            + QStringLiteral("&DATA4=") + F_GetWebData->SequenceToken;
        F_GetWebData->SetQueryRequest(
            UrlConfig ? UrlConfig->GetURL(QString::fromLatin1(ProcKey::KPXUBPLACE)) : QString(),
            data, false);
        F_GetWebData->ShowModal();
        reply.SetText(F_GetWebData->GetReplyText());
        result.StatusCode = F_GetWebData->StatusCode;
    }

    const int status = result.StatusCode;
    bool numeric = false;
    const int errCode = reply.Values(QStringLiteral("ERRCODE")).trimmed().toInt(&numeric);
    // Answered needs both a numeric ERRCODE and a status of Ok or NoStatus, and Confirmed() also
    // needs ErrCode >= 0. For example, ERRCODE "-3" with StatusOk is answered but refused, while a
    // numeric ERRCODE after an HTTP failure is not answered.
    result.Answered = numeric && status < TF_GetWebData::StatusHttpFailure
        && (status == TF_GetWebData::StatusOk || status == TF_GetWebData::StatusNoStatus);
    // A non-numeric ERRCODE is stored as 0, but in that case Answered is already false.
    result.ErrCode = numeric ? errCode : 0;
    result.ErrMsg = reply.Values(QStringLiteral("ERRMSG"));
    if (result.Confirmed()) {
        result.TransNum = reply.Values(QStringLiteral("TRANSNUM"));
        result.ReceiptDateText = ReceiptDateText(reply);
        return result;
    }

    // ERRMSG is used whenever it is present, whether or not the reply counts as answered.
    const QString reason = !result.ErrMsg.isEmpty() ? result.ErrMsg
        : result.Answered ? QStringLiteral("refused with code %1").arg(errCode)
                          : QStringLiteral("no answer from the server (status %1)").arg(status);
    qCWarning(lcLink).noquote() << words.What << betId << "not confirmed, status" << status;
    QString text = QStringLiteral("The %1 was not confirmed (receipt %2): %3. "
                                  "No receipt was printed.")
                       .arg(words.What)
                       .arg(receiptNumber)
                       .arg(reason);
    // a lost reply may have followed a confirmation the server did make
    if (!result.Answered)
        text += QStringLiteral(" Check %1 %2 with the bookmaker before taking or returning the "
                               "%3.")
                    .arg(words.What)
                    .arg(receiptNumber)
                    .arg(words.Money);
    Messages::ShowError(text);
    return result;
}

QString ReceiptDateText(const TBaseStringList &reply)
{
    static const char *const names[]
        = {"DATEYEAR", "DATEMONTH", "DATEDAY", "DATEHOUR", "DATEMIN", "DATESEC"};
    int parts[6];
    for (int p = 0; p < 6; ++p) {
        bool ok = false;
        // If any of the six fields is missing or not a number, the result is an empty text rather
        // than a partial date.
        parts[p] = reply.Values(QLatin1String(names[p])).trimmed().toInt(&ok);
        if (!ok)
            return QString();
    }
    const QDateTime when(QDate(parts[0], parts[1], parts[2]), QTime(parts[3], parts[4], parts[5]));
    // Numbers that parse but make no real date or time, such as month 13 or hour 25, also give an
    // empty text.
    if (!when.isValid())
        return QString();
    return FormatReceiptDate(when);
}

QString FormatReceiptDate(const QDateTime &when)
{
    // the locale's short date with a time that keeps the seconds the server sent
    const QLocale locale;
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    if (!timeFormat.contains(QLatin1Char('s')))
        timeFormat.replace(QStringLiteral("mm"), QStringLiteral("mm:ss"));
    return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ')
        + locale.toString(when.time(), timeFormat);
}
