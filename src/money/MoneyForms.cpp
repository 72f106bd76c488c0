/*
 * Helpers shared by the money dialogs for reaching the server link, reporting its failures,
 * filtering and prompting for operator input, and loading the country list. Most go through the
 * global F_GetWebData: SendGet and LoadCountries run an exchange, and ExchangeAnswered and
 * ExchangeFailureText read the StatusCode and StatusDesc that exchange left behind. So the status
 * checks are only meaningful right after the exchange they describe.
 */
#include "MoneyForms.h"

#include "config/AppTextStrings.h"
#include "config/Globals.h"
#include "config/RegistrySettings.h"
#include "config/TextList.h"
#include "controls/KeyBoard.h"
#include "controls/Keypad.h"
#include "controls/TerminalButton.h"
#include "platform/Colors.h"
#include "platform/Exceptions.h"
#include "platform/Messages.h"
#include "serverlink/GetWebData.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace MoneyForms {

bool IsTouchScreen()
{
    // False when the registry settings object does not exist yet.
    return TermRegistry && TermRegistry->IsTouchScreen;
}

QString ProcUrl(const char *key)
{
    // Empty when the URL configuration is absent, as well as when the key is missing.
    return UrlConfig ? UrlConfig->GetURL(QString::fromLatin1(key)) : QString();
}

void SendGet(const char *key, const QString &data)
{
    F_GetWebData->SetGetRequest(ProcUrl(key), data);
    F_GetWebData->Sequenced = false;
    F_GetWebData->ShowModal();
}

TTerminalButton *CoverWithTouchButton(QWidget *form, QPushButton *button, int tag)
{
    auto *touch = new TTerminalButton(form, button->parentWidget(), tag, button->isEnabled());
    // The touch button's name is the button's name with its first three characters swapped for
    // "tb", e.g. "btnOk" becomes "tbOk".
    touch->setObjectName(QStringLiteral("tb") + button->objectName().mid(3));
    *touch << button;
    touch->setTag(tag);
    touch->setTxtColor(ColorFromTColor(AppTexts ? AppTexts->GetBtnTextColor() : 0xFFFFFF));
    // the colour is taken at once even by a disabled button: its grey caption comes back
    touch->setEnabled(button->isEnabled());
    return touch;
}

bool ExchangeAnswered()
{
    // False when there is no server link object, so callers can test this before dereferencing it.
    return F_GetWebData
        && (F_GetWebData->StatusCode == TF_GetWebData::StatusOk
            || F_GetWebData->StatusCode == TF_GetWebData::StatusNoStatus);
}

QString ExchangeFailureText()
{
    if (!F_GetWebData)
        return QStringLiteral("the server link is not ready");
    const int status = F_GetWebData->StatusCode;
    // This range test must come first: any status at or above the transport-failure mark is
    // reported as "no answer", whatever the server's description says.
    if (status >= TF_GetWebData::StatusHttpFailure)
        return QStringLiteral("no answer from the server (status %1)").arg(status);
    if (status == TF_GetWebData::StatusNoToken)
        return QStringLiteral("the server's reply carried no sequence token (status %1)").arg(status);
    if (status != TF_GetWebData::StatusOk && status != TF_GetWebData::StatusNoStatus) {
        const QString desc = F_GetWebData->StatusDesc;
        return desc.isEmpty() ? QStringLiteral("the server refused the request (status %1)").arg(status)
                              : QStringLiteral("the server refused the request: %1 (status %2)")
                                    .arg(desc)
                                    .arg(status);
    }
    // Reached when the status is OK or NoStatus but the caller still could not use the reply.
    return QStringLiteral("the server's reply could not be read");
}

QString PercentEncode(const QString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    // Encodes byte by byte, so a non-ASCII character gives one %XX per UTF-8 byte, e.g. "é"
    // becomes "%C3%A9". Space becomes "%20" and '&' becomes "%26".
    for (const char ch : text.toUtf8()) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out.append(QLatin1Char(char(c)));
        } else {
            out.append(QLatin1Char('%'));
            out.append(QLatin1Char(hex[c >> 4]));
            out.append(QLatin1Char(hex[c & 15]));
        }
    }
    return out;
}

bool DropKey(QKeyEvent *key, const std::function<bool(QChar)> &allowed)
{
    const QString text = key->text();
    // Editing and navigation keys are let through before the allowed test, so Enter or Backspace
    // is never dropped even when their text would fail it.
    if (text.isEmpty() || key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Return
        || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Tab
        || key->key() == Qt::Key_Escape || key->key() == Qt::Key_Delete)
        return false;
    // Only the first character of the key's text is tested.
    if (allowed(text.at(0)))
        return false;
    Messages::Beep();
    return true;
}

bool AskKeypad(QWidget *form, const QString &prompt, bool decimal, QString &text)
{
    // The keypad is attached to the window of the form's parent when there is one, so each dialog
    // shares the same keypad. Clear removes the previous entry.
    QWidget *main = form->parentWidget() ? form->parentWidget()->window() : form;
    TF_Keypad *keypad = EnsureKeypad(main);
    keypad->Clear();
    keypad->SetDecimalMode(decimal);
    keypad->SetPrompt(prompt);
    if (keypad->exec() != TF_Keypad::mrOk)
        return false;
    // On cancel, text is left as it was.
    text = keypad->Text();
    return true;
}

bool AskKeyboard(QWidget *form, const QString &prompt, int upTo, QString &text)
{
    TF_KeyBoard keyboard(form, false);
    keyboard.labMsg->setText(prompt);
    if (upTo > 0)
        keyboard.SetMaxLength(upTo);
    // The field starts with the caller's text, cut to the maximum length: e.g. with upTo 20, a
    // 25-character name starts as its first 20 characters.
    keyboard.edText->setText(text.left(upTo > 0 ? upTo : TF_KeyBoard::MaxTextLength));
    if (keyboard.exec() != TF_KeyBoard::mrOk)
        return false;
    text = keyboard.edText->text();
    return true;
}

void LoadCountries(QComboBox *list, bool euOnly)
{
    if (!F_GetWebData)
        return;
    try {
        F_GetWebData->LoadTelCodes(list, euOnly);
    } catch (const Exception &e) {
        // When a reply arrived, the exception's own message explains the failure; otherwise the
        // transport status does.
        Messages::ShowError(QStringLiteral("The country list was not loaded (%1). The dialling "
                                           "code shown can still be used.")
                                .arg(ExchangeAnswered() ? e.Message() : ExchangeFailureText()));
    }
    // The selection is cleared even after a failed load. Without a server link, the function
    // returns before this line and the list is left untouched.
    list->setCurrentIndex(-1);
}

QString DiallingCode(const QComboBox *list)
{
    QString code = TF_GetWebData::TelCodeFromItem(list->currentText());
    // Only the digits are kept, so an item code such as "+353" gives "353", ready to join with a
    // mobile number.
    code.removeIf([](QChar c) { return !c.isDigit(); });
    return code;
}

} // namespace MoneyForms
