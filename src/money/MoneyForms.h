#pragma once

#include <QString>
#include <functional>

class QComboBox;
class QDialog;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class QWidget;
class TTerminalButton;

// Small pieces the money dialogs share.
namespace MoneyForms {

// The terminal runs on a touch screen (settings).
bool IsTouchScreen();

// The URL of a server procedure; empty when it is not configured.
QString ProcUrl(const char *key);

// A plain GET of a procedure that carries no sequence token (SetGetRequest), run to its end.
// The link would otherwise check the reply for a token when the exchange before it was
// sequenced, and refuse every such reply.
void SendGet(const char *key, const QString &data);

// A touch button laid over button (its place, caption, state and click handler), in the
// application's button text colour.
TTerminalButton *CoverWithTouchButton(QWidget *form, QPushButton *button, int tag);

// What went wrong with the last exchange when its reply cannot be used, in words then the
// code: no answer at all (transport), a refusal by the server (its STATUSDESC) or a reply
// that could not be read.
QString ExchangeFailureText();
// True when the last exchange brought the server's reply (StatusCode 0 or 101).
bool ExchangeAnswered();

// Fills list with the server's countries (none selected); when they cannot be loaded the
// operator is told and the list stays empty, since the dialling code shown still serves.
void LoadCountries(QComboBox *list, bool euOnly);
// The dialling code of the country chosen in list: the digits of its item.
QString DiallingCode(const QComboBox *list);

// Percent-encodes every character but the ASCII letters and digits (UTF-8 bytes as %XX), so
// an operator's text stays one query value.
QString PercentEncode(const QString &text);

// The filter of a numeric entry field: keys that type a character outside allowed beep and
// are dropped (true); keys without text (arrows, Backspace) pass.
bool DropKey(QKeyEvent *key, const std::function<bool(QChar)> &allowed);

// The numeric keypad for one entry: true and the typed text on OK. decimal: amounts (two
// decimals); otherwise digits only with leading zeros kept.
bool AskKeypad(QWidget *form, const QString &prompt, bool decimal, QString &text);
// The on-screen keyboard for one entry: true and the typed text on OK. upTo: maximum length
// (0: none).
bool AskKeyboard(QWidget *form, const QString &prompt, int upTo, QString &text);

} // namespace MoneyForms
