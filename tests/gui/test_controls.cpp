/*
 * Checks the terminal's touch button, on-screen keyboard, numeric keypad, scroll grid and web
 * browser by driving them with simulated mouse and key input on a shown host window. The button
 * tests compare the face a button shows and draws with the picture files that the test environment
 * copies into the current folder, and a message recorder catches every message box and beep. Modal
 * showings are run with a zero-delay timer queued just before exec(), so the clicks happen inside
 * the dialog's own loop. Global pointers and layout settings changed by a test are put back before
 * it ends.
 */
#include "ModalHelpers.h"
#include "TestEnv.h"
#include "config/Globals.h"
#include "controls/KeyBoard.h"
#include "controls/Keypad.h"
#include "controls/ScrollPanels.h"
#include "controls/TerminalButton.h"
#include "platform/Application.h"
#include "platform/Messages.h"
#include "browser/WebBrowser.h"
#include "server/StakoraServer.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Converts to one pixel format so that comparing two images compares their pixels, not the format
// they were loaded in.
QImage Normalised(const QImage &image)
{
    return image.convertToFormat(QImage::Format_RGB32);
}

// true when the button's face is the given picture file (looked up in the current folder)
bool ShowsPicture(const TTerminalButton &button, const QString &file)
{
    // A null picture never counts as a match, so a face that failed to load cannot equal a missing
    // file.
    const QImage shown = Normalised(button.Image()->pixmap().toImage());
    return !shown.isNull() && shown == Normalised(QImage(file));
}

// true when the face as drawn on screen has the picture's colour in its middle (a face drawn
// greyed out, as a disabled picture label would be, fails)
bool DrawsPicture(const TTerminalButton &button, const QString &file)
{
    // Takes the label as actually painted, so a greyed rendering differs from the file even when
    // the pixmap set on it is right.
    const QImage shot = button.Image()->grab().toImage();
    const QImage picture(file);
    const QColor shown = shot.pixelColor(shot.width() / 2, shot.height() / 2);
    const QColor wanted = picture.pixelColor(picture.width() / 2, picture.height() / 2);
    // Each channel may be off by up to 15, which allows for small colour changes in drawing; a
    // greyed face moves the centre colour further than that.
    return qAbs(shown.red() - wanted.red()) < 16 && qAbs(shown.green() - wanted.green()) < 16
        && qAbs(shown.blue() - wanted.blue()) < 16;
}

// Reads the caption's text colour from its palette, which is where the button sets its enabled or
// greyed look.
QColor CaptionColor(const TTerminalButton &button)
{
    return button.CaptionLabel()->palette().color(QPalette::WindowText);
}

// Mid grey with all three channels at 0x80: the caption colour of a disabled button and the fill
// of a panel whose pressed picture is missing.
const QColor Grey(0x80, 0x80, 0x80);

// A shown window to put controls on, with the button pictures in the current folder.
struct ControlsTest : public ::testing::Test
{
    // The pictures are installed before anything is built, because a button loads its faces when
    // it is constructed.
    ControlsTest()
    {
        env.InstallPictures();
        host.resize(700, 500);
        host.show();
    }

    // Members are built in order (environment, recorder, host), so the host and its children are
    // destroyed before the recorder and the environment.
    TestEnv env;
    Messages::Recorder recorder;
    QWidget host;
};

// ---- touch button

using TerminalButtonTest = ControlsTest;

// A button made disabled starts on the pressed face with a grey caption; enabling it changes the
// face, the drawing and the caption to white, and shows no message.
TEST_F(TerminalButtonTest, CreatedDisabledShowsPressedFaceAndGreyCaptionUntilEnabled)
{
    TTerminalButton button(&host, &host, 7, false);
    EXPECT_FALSE(button.getEnabled());
    EXPECT_FALSE(button.DefaultEnabled);
    EXPECT_TRUE(ShowsPicture(button, "BtnBlank2.jpg"));
    EXPECT_TRUE(DrawsPicture(button, "BtnBlank2.jpg"));
    EXPECT_EQ(CaptionColor(button), Grey);

    button.setEnabled(true);
    EXPECT_TRUE(ShowsPicture(button, "BtnBlank1.jpg"));
    EXPECT_TRUE(DrawsPicture(button, "BtnBlank1.jpg"));
    EXPECT_EQ(CaptionColor(button), QColor(Qt::white));
    EXPECT_EQ(button.getTxtColor(), QColor(Qt::white));
    EXPECT_TRUE(recorder.Entries().isEmpty());
}

TEST_F(TerminalButtonTest, TxtColorOnDisabledButtonShowsOnceItIsEnabled)
{
    // The colour is stored even while the button is disabled, but it only appears after the button
    // is enabled.
    TTerminalButton button(&host, &host, 7, false);
    const QColor yellow(0xFF, 0xFF, 0x00);
    // a disabled button looks disabled from its first showing, whatever colour it is given
    button.setTxtColor(yellow);
    EXPECT_EQ(CaptionColor(button), Grey);
    EXPECT_EQ(button.getTxtColor(), yellow);
    EXPECT_FALSE(button.getEnabled());
    EXPECT_TRUE(ShowsPicture(button, "BtnBlank2.jpg"));
    // disabling again greys it; enabling brings the chosen colour back
    button.setEnabled(false);
    EXPECT_EQ(CaptionColor(button), Grey);
    button.setEnabled(true);
    EXPECT_EQ(CaptionColor(button), yellow);
}

// The tag is copied to the caption label, which is the widget that receives clicks, so a handler
// can read it from the sender; a null object reads as tag 0.
TEST_F(TerminalButtonTest, TagIsCarriedByButtonAndCaption)
{
    TTerminalButton button(&host, &host, 52, true);
    EXPECT_EQ(button.getTag(), 52);
    EXPECT_EQ(TagOf(button.CaptionLabel()), 52);
    button.setTag(9);
    EXPECT_EQ(TagOf(button.CaptionLabel()), 9);
    EXPECT_EQ(TagOf(nullptr), 0);
}

struct TakeOverCase
{
    const char *name;
    bool visible;
    bool enabled;
    bool withHandler;
};

TEST_F(TerminalButtonTest, TakesOverPushButton)
{
    // Covers visibility, enabled state and an attached handler in turn, since each is carried over
    // to the terminal button separately.
    const TakeOverCase cases[] = {
        {"visible, enabled, with handler", true, true, true},
        {"invisible, enabled, with handler", false, true, true},
        {"visible, disabled, with handler", true, false, true},
        {"visible, enabled, without handler", true, true, false},
        {"invisible, enabled, without handler", false, true, false},
    };
    for (const TakeOverCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh panel for each case; the push button created on it is owned by the panel.
        QWidget panel(&host);
        panel.setGeometry(10, 10, 400, 200);
        panel.show();
        auto *push = new QPushButton(QStringLiteral("&Pay Out"), &panel);
        push->setGeometry(37, 52, 90, 25);
        push->setVisible(c.visible);
        push->setEnabled(c.enabled);
        QList<QObject *> senders;
        if (c.withHandler)
            SetClickHandler(push, [&](QObject *sender) { senders.append(sender); });

        // created elsewhere; the push button's place decides where it appears
        TTerminalButton button(&host, &host, 73, true);
        button << push;

        // The button moves onto the push button's parent and takes its position (37, 52), yet
        // keeps its own 125 by 35 size in place of 90 by 25.
        EXPECT_EQ(button.parentWidget(), &panel);
        EXPECT_EQ(button.pos(), QPoint(37, 52));
        EXPECT_EQ(button.size(), QSize(125, 35));
        // The caption loses the '&' that marks a shortcut.
        EXPECT_EQ(button.getCaption(), QStringLiteral("Pay Out"));
        // The terminal button is shown even when the push button was invisible, while the push
        // button itself is hidden.
        EXPECT_TRUE(button.isVisible());
        EXPECT_TRUE(push->isHidden());
        EXPECT_EQ(button.getEnabled(), c.enabled);
        EXPECT_EQ(bool(button.getClick()), c.withHandler);

        QTest::mouseClick(button.CaptionLabel(), Qt::LeftButton);
        // A click gets through only when there is a handler and the button is enabled; the sender
        // is then the caption, which carries tag 73.
        if (c.withHandler && c.enabled) {
            ASSERT_EQ(senders.size(), 1);
            EXPECT_EQ(senders[0], button.CaptionLabel());
            EXPECT_EQ(TagOf(senders[0]), 73);
        } else {
            EXPECT_TRUE(senders.isEmpty());
        }
    }
}

TEST_F(TerminalButtonTest, PushButtonHandlerAlsoServesThePushButtonItself)
{
    QPushButton push(QStringLiteral("OK"), &host);
    QList<QObject *> senders;
    SetClickHandler(&push, [&](QObject *sender) { senders.append(sender); });
    // Setting a second handler on the same push button replaces the first, so one click appends
    // the sender twice rather than three times.
    SetClickHandler(&push, [&](QObject *sender) {
        senders.append(sender);
        senders.append(sender);
    });
    QTest::mouseClick(&push, Qt::LeftButton);
    // the second handler replaced the first, it did not join it
    EXPECT_EQ(senders, (QList<QObject *> {&push, &push}));
}

TEST_F(TerminalButtonTest, PressShowsPressedFaceAndDeliversOneClickOnRelease)
{
    TTerminalButton button(&host, &host, 4, true);
    button.setGeometry(20, 20, 125, 35);
    int clicks = 0;
    button.setClick([&](QObject *) { ++clicks; });
    QLabel *caption = button.CaptionLabel();

    // While the mouse is down the pressed face shows and no click has been delivered; the click
    // comes with the release.
    QTest::mousePress(caption, Qt::LeftButton);
    EXPECT_TRUE(ShowsPicture(button, "BtnBlank2.jpg"));
    EXPECT_TRUE(button.IsPressedFaceShown());
    EXPECT_EQ(clicks, 0);
    QTest::mouseRelease(caption, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    // The normal face comes back later, so the test polls for up to 3 s instead of checking
    // straight away.
    QTRY_VERIFY_WITH_TIMEOUT(ShowsPicture(button, "BtnBlank1.jpg"), 3000);
    EXPECT_FALSE(button.IsPressedFaceShown());
    // Waiting twice the pressed-face time shows that restoring the face delivers no second click.
    QTest::qWait(2 * TTerminalButton::PressedFaceMs);
    EXPECT_EQ(clicks, 1);

    // a release away from the button is no click, but the face still comes back
    QTest::mousePress(caption, Qt::LeftButton);
    // A release at (-40, -40) from the caption falls outside the button.
    QTest::mouseRelease(caption, Qt::LeftButton, {}, QPoint(-40, -40));
    EXPECT_EQ(clicks, 1);
    QTRY_VERIFY_WITH_TIMEOUT(ShowsPicture(button, "BtnBlank1.jpg"), 3000);

    // a disabled button takes no press and keeps its disabled face
    button.setEnabled(false);
    QTest::mouseClick(caption, Qt::LeftButton);
    QTest::qWait(2 * TTerminalButton::PressedFaceMs);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(ShowsPicture(button, "BtnBlank2.jpg"));
}

TEST_F(TerminalButtonTest, ButtonDisabledByItsOwnClickKeepsDisabledFace)
{
    TTerminalButton button(&host, &host, 4, true);
    // The handler disables the button in the middle of its own click.
    button.setClick([&](QObject *) { button.setEnabled(false); });
    QTest::mouseClick(button.CaptionLabel(), Qt::LeftButton);
    // Waiting three pressed-face periods lets any timed restore of the normal face run; it must
    // not override the disabled face.
    QTest::qWait(3 * TTerminalButton::PressedFaceMs);
    EXPECT_FALSE(button.getEnabled());
    EXPECT_TRUE(ShowsPicture(button, "BtnBlank2.jpg"));
    EXPECT_EQ(CaptionColor(button), Grey);
}

TEST_F(TerminalButtonTest, HandlerMayDestroyTheButtonItClicked)
{
    // a form that closes on the click frees its touch buttons in the handler
    QPointer<QWidget> form = new QWidget(&host);
    QPointer<TTerminalButton> button = new TTerminalButton(form, form, 3, true);
    int clicks = 0;
    button->setClick([&](QObject *) {
        ++clicks;
        // Deleting the form also deletes its child button while the button's click is still in
        // progress.
        delete form;
    });
    QTest::mouseClick(button->CaptionLabel(), Qt::LeftButton);
    // The wait lets any pending face restore fire after the button is gone.
    QTest::qWait(2 * TTerminalButton::PressedFaceMs);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(button.isNull());
}

TEST_F(TerminalButtonTest, MissingPressedPictureTurnsPanelGreyWithoutMessage)
{
    // Only the pressed picture is removed; the normal picture that the constructor needs is still
    // there.
    QFile::remove("BtnBlank2.jpg");
    TTerminalButton button(&host, &host, 4, true);
    QTest::mousePress(button.CaptionLabel(), Qt::LeftButton);
    // With no pressed picture, a press fills the button's own background with grey instead, and no
    // message is shown.
    EXPECT_EQ(button.palette().color(QPalette::Window), Grey);
    EXPECT_TRUE(button.autoFillBackground());
    QTest::mouseRelease(button.CaptionLabel(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(ShowsPicture(button, "BtnBlank1.jpg"), 3000);
    EXPECT_TRUE(recorder.Entries().isEmpty());
}

TEST_F(TerminalButtonTest, AlignCenterToParentUsesIntegerHalf)
{
    QWidget parent(&host);
    parent.resize(301, 100);
    TTerminalButton button(&host, &parent, 1, true);
    button.setGeometry(0, 17, 125, 35);
    // x becomes (301 - 125) / 2 = 88; y stays at 17.
    button.AlignCenterToParent();
    EXPECT_EQ(button.pos(), QPoint(88, 17));
}

TEST(TerminalButtonStart, MissingNormalPictureShowsMessageAndPostsQuit)
{
    // Unlike the fixture, this environment installs no pictures, so building a button cannot find
    // its normal face.
    TestEnv env; // an empty current folder
    Messages::Recorder recorder;
    // Counts quit messages before the button is built, so the check sees exactly one new post.
    const int posted = QuitMessagesPosted();
    QWidget host;
    TTerminalButton button(&host, &host, 1, true);
    EXPECT_EQ(recorder.Texts(),
              QStringList {QStringLiteral("Graphics file not found, program must close...")});
    EXPECT_EQ(QuitMessagesPosted(), posted + 1);
}

TEST(TerminalButtonStart, QuitPostedBeforeTheMainLoopEndsItThoughAModalLoopRanBetween)
{
    // as when a picture is missing and an exchange window opens before the main loop starts
    SetQuitHook(nullptr);
    const auto restoreHook = qScopeGuard([] { SetQuitHook([] {}); });
    // The quit is posted first, then a nested loop runs for 50 ms and exits with code 2 on its
    // own, before the main loop starts.
    PostQuitMessage();
    QEventLoop modal;
    QTimer::singleShot(50, &modal, [&modal] { modal.exit(2); });
    modal.exec();
    bool stillRunning = false;
    QObject failSafe;
    // A fail-safe timer ends the main loop with code 1 after 3 s, so a lost quit fails the test
    // instead of hanging it.
    QTimer::singleShot(3000, &failSafe, [&stillRunning] {
        stillRunning = true;
        QCoreApplication::exit(1);
    });
    // The quit posted earlier must still end the main loop, with code 0.
    EXPECT_EQ(RunMessageLoop(), 0);
    EXPECT_FALSE(stillRunning);
}

// ---- on-screen keyboard

struct KeyBoardTest : public ControlsTest
{
    KeyBoardTest() : keyboard(&host, false) { keyboard.show(); }

    // Maps each character to its key: digits to DigitKeys, '.' to LetterKeys[26], and a letter of
    // either case to LetterKeys at its offset from 'A' (for example 'q' goes to index 16).
    void Press(const QString &keys)
    {
        for (QChar k : keys) {
            QPushButton *key = nullptr;
            if (k.isDigit())
                key = keyboard.DigitKeys[k.digitValue()];
            else if (k == QLatin1Char('.'))
                key = keyboard.LetterKeys[26];
            else
                key = keyboard.LetterKeys[k.toUpper().unicode() - 'A'];
            QTest::mouseClick(key, Qt::LeftButton);
        }
    }

    // Reads the stored text, not the possibly masked display text.
    QString Text() const { return keyboard.edText->text(); }

    TF_KeyBoard keyboard;
};

TEST_F(KeyBoardTest, LayoutHasEveryKeyInPlace)
{
    EXPECT_EQ(keyboard.windowTitle(), QStringLiteral("Key Board"));
    EXPECT_EQ(keyboard.size(), QSize(639, 328));
    EXPECT_EQ(keyboard.panKeyBoard->size(), QSize(569, 201));
    // An empty list from CoveredButtons is expected, which means no key's place is hidden.
    EXPECT_EQ(CoveredButtons(&keyboard), QStringList());
    EXPECT_TRUE(keyboard.edText->isReadOnly());
    ASSERT_EQ(keyboard.DigitKeys.size(), 10);
    // 26 letters plus the point make 27 letter keys.
    ASSERT_EQ(keyboard.LetterKeys.size(), 27);
    EXPECT_EQ(keyboard.DigitKeys[9]->geometry(), QRect(400, 4, 40, 40));
    EXPECT_EQ(keyboard.LetterKeys[10]->text(), QStringLiteral("K")); // second row, column 1
    EXPECT_EQ(keyboard.LetterKeys[10]->geometry(), QRect(68, 92, 40, 40));
    EXPECT_EQ(keyboard.LetterKeys[26]->text(), QStringLiteral("."));
    EXPECT_EQ(keyboard.LetterKeys[26]->geometry(), QRect(376, 136, 40, 40));
    EXPECT_EQ(keyboard.btnBackSpace->geometry(), QRect(485, 4, 80, 40));
    EXPECT_EQ(keyboard.btnShift->geometry(), QRect(485, 48, 80, 40));
    EXPECT_EQ(keyboard.btnOk->geometry(), QRect(485, 113, 80, 40));
    EXPECT_EQ(keyboard.btnCancel->geometry(), QRect(485, 157, 80, 40));
    // The four function keys sit on the key panel itself, not on the dialog.
    for (QPushButton *b :
         {keyboard.btnBackSpace, keyboard.btnShift, keyboard.btnOk, keyboard.btnCancel})
        EXPECT_EQ(b->parentWidget(), keyboard.panKeyBoard);
}

TEST_F(KeyBoardTest, MaximumLengthStopsTheFifthKeyWithABeep)
{
    // With a limit of 4, four keys are taken without a sound and the fifth is refused with one
    // beep.
    keyboard.SetMaxLength(4);
    Press("AB12");
    EXPECT_EQ(recorder.BeepCount(), 0);
    Press("C");
    EXPECT_EQ(Text(), QStringLiteral("AB12"));
    EXPECT_EQ(recorder.BeepCount(), 1);
}

TEST_F(KeyBoardTest, WithoutMaximumTheTextStopsAt31Characters)
{
    // Twenty-six letters and five digits make 31 characters, the most accepted when no limit is
    // set.
    const QString typed = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ01234");
    ASSERT_EQ(typed.size(), 31);
    Press(typed);
    EXPECT_EQ(Text(), typed);
    EXPECT_EQ(recorder.BeepCount(), 0);
    Press("5");
    EXPECT_EQ(Text(), typed);
    EXPECT_EQ(recorder.BeepCount(), 1);
}

TEST_F(KeyBoardTest, BackSpaceRemovesTheLastCharacter)
{
    const struct
    {
        const char *before;
        const char *after;
    } cases[] = {{"AB", "A"}, {"A", ""}, {"", ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.before);
        keyboard.edText->clear();
        Press(QString::fromLatin1(c.before));
        QTest::mouseClick(keyboard.btnBackSpace, Qt::LeftButton);
        EXPECT_EQ(Text(), QString::fromLatin1(c.after));
    }
}

TEST_F(KeyBoardTest, ShiftCaseTogglesLetterKeysButNotThePoint)
{
    // The keyboard starts in upper case, so the first Shift click switches the letter keys to
    // lower case; the point key is unaffected.
    QTest::mouseClick(keyboard.btnShift, Qt::LeftButton);
    EXPECT_FALSE(keyboard.IsUpperCase());
    EXPECT_EQ(keyboard.LetterKeys[0]->text(), QStringLiteral("a"));
    EXPECT_EQ(keyboard.LetterKeys[25]->text(), QStringLiteral("z"));
    EXPECT_EQ(keyboard.LetterKeys[26]->text(), QStringLiteral("."));
    // Press maps 'q' to the key position, so the case typed depends on the current shift state,
    // not on the character passed.
    Press("q.");
    EXPECT_EQ(Text(), QStringLiteral("q."));

    QTest::mouseClick(keyboard.btnShift, Qt::LeftButton);
    EXPECT_TRUE(keyboard.IsUpperCase());
    EXPECT_EQ(keyboard.LetterKeys[0]->text(), QStringLiteral("A"));
    Press("q");
    EXPECT_EQ(Text(), QStringLiteral("q.Q"));
}

TEST_F(KeyBoardTest, PasswordModeMasksTheDisplayOnly)
{
    // Only the display is masked, one '*' per character; the stored text stays as typed.
    keyboard.SetPasswordMode(true);
    Press("AB1");
    EXPECT_EQ(keyboard.edText->displayText(), QStringLiteral("***"));
    EXPECT_EQ(Text(), QStringLiteral("AB1"));
    // a password never shows in clear nor goes on into another field
    keyboard.SetPasswordMode(false);
    EXPECT_EQ(keyboard.edText->displayText(), QString());
    EXPECT_EQ(Text(), QString());
    // the other way round the text stays, masked
    Press("NAME");
    keyboard.SetPasswordMode(true);
    EXPECT_EQ(Text(), QStringLiteral("NAME"));
    EXPECT_EQ(keyboard.edText->displayText(), QStringLiteral("****"));

    // The constructor's second argument starts a keyboard in password echo mode.
    TF_KeyBoard masked(&host, true);
    EXPECT_EQ(masked.edText->echoMode(), QLineEdit::Password);
}

TEST_F(KeyBoardTest, OkAndCancelEndTheModalShowingAndTheTextIsKept)
{
    // exec() shows the dialog itself; the zero-delay timer fires inside its loop, types, and
    // presses OK.
    keyboard.hide();
    QTimer::singleShot(0, &keyboard, [this] {
        Press("HI");
        QTest::mouseClick(keyboard.btnOk, Qt::LeftButton);
    });
    EXPECT_EQ(keyboard.exec(), TF_KeyBoard::mrOk);
    EXPECT_EQ(Text(), QStringLiteral("HI"));

    QTimer::singleShot(0, &keyboard,
                       [this] { QTest::mouseClick(keyboard.btnCancel, Qt::LeftButton); });
    EXPECT_EQ(keyboard.exec(), TF_KeyBoard::mrCancel);
    // Escape ends the showing with mrCancel just like the Cancel button, and neither way changes
    // the text.
    QTimer::singleShot(0, &keyboard, [this] { QTest::keyClick(&keyboard, Qt::Key_Escape); });
    EXPECT_EQ(keyboard.exec(), TF_KeyBoard::mrCancel);
    EXPECT_EQ(Text(), QStringLiteral("HI"));
}

TEST_F(KeyBoardTest, GlobalIsClearedWhenTheKeyboardGoes)
{
    // Deleting the keyboard that the global points at resets the global to null, so it never
    // refers to a freed dialog.
    F_KeyBoard = new TF_KeyBoard(&host, false);
    delete F_KeyBoard;
    EXPECT_EQ(F_KeyBoard, nullptr);
}

// ---- numeric keypad

struct KeypadTest : public ControlsTest
{
    KeypadTest() : keypad(&host) { keypad.show(); }

    // '0'-'9', '.', 'C'
    void Press(const QString &keys)
    {
        for (QChar k : keys) {
            // 'C' maps to the clear key, '.' to the point key, and any other character to the
            // digit key for its value.
            QPushButton *key = k == QLatin1Char('.') ? keypad.btnPoint
                : k == QLatin1Char('C')              ? keypad.btnClear
                                                     : keypad.DigitKeys[k.digitValue()];
            QTest::mouseClick(key, Qt::LeftButton);
        }
    }

    TF_Keypad keypad;
};

TEST_F(KeypadTest, LayoutAndTags)
{
    EXPECT_EQ(keypad.windowTitle(), QStringLiteral("Keypad"));
    EXPECT_EQ(keypad.size(), QSize(228, 458));
    EXPECT_EQ(keypad.labText->text(), QStringLiteral("0"));
    EXPECT_EQ(CoveredButtons(&keypad), QStringList());
    for (int d = 0; d <= 9; ++d) {
        // Each digit key's tag equals its digit.
        EXPECT_EQ(TagOf(keypad.DigitKeys[d]), d);
        EXPECT_EQ(keypad.DigitKeys[d]->size(), QSize(50, 50));
    }
    EXPECT_EQ(TagOf(keypad.btnPoint), 16);
    // rows 7 8 9 / 4 5 6 / 1 2 3 / 0 . C
    EXPECT_LT(keypad.DigitKeys[7]->x(), keypad.DigitKeys[8]->x());
    EXPECT_LT(keypad.DigitKeys[7]->y(), keypad.DigitKeys[4]->y());
    EXPECT_LT(keypad.DigitKeys[1]->y(), keypad.DigitKeys[0]->y());
    EXPECT_EQ(keypad.btnPoint->y(), keypad.DigitKeys[0]->y());
    EXPECT_EQ(keypad.btnClear->y(), keypad.DigitKeys[0]->y());
    QList<int> hiddenTags;
    // Each arithmetic key is hidden, and their tags are checked in list order.
    for (QPushButton *key : keypad.ArithmeticKeys) {
        EXPECT_TRUE(key->isHidden());
        hiddenTags.append(TagOf(key));
    }
    EXPECT_EQ(hiddenTags, (QList<int> {12, 13, 14, 15, 17, 20}));
}

struct KeypadCase
{
    bool decimal;
    const char *keys;
    const char *shown;
    double value;
    int beeps;
};

TEST_F(KeypadTest, KeysBuildTheNumber)
{
    // Each case gives the mode, the keys pressed, the expected text, value and beep count; refused
    // keys beep and leave the text unchanged.
    const KeypadCase cases[] = {
        {true, "", "0", 0.0, 0},
        {true, "78", "78", 78.0, 0},
        {true, "005", "5", 5.0, 0},
        {true, ".5", "0.5", 0.5, 0},
        {true, "12.50", "12.50", 12.5, 0},
        {true, "1.2.3", "1.23", 1.23, 1}, // one point only
        {true, "1.234", "1.23", 1.23, 1}, // two decimals
        {true, "96C4", "4", 4.0, 0}, // C starts again
        {true, "9C", "0", 0.0, 0},
        {false, "077", "077", 77.0, 0}, // leading zeros kept
        {false, "", "", 0.0, 0},
        {false, "44.1", "441", 441.0, 1}, // no point in a telephone number
        {true, "123456789012345678901", "12345678901234567890", 12345678901234567890.0, 1},
    };
    for (const KeypadCase &c : cases) {
        SCOPED_TRACE(c.keys);
        // A recorder made for each case, so the beep count covers only that case's keys.
        Messages::Recorder beeps;
        keypad.hide();
        keypad.SetDecimalMode(c.decimal);
        // Hiding, setting the mode and showing again starts each case from empty text, since every
        // showing starts empty.
        keypad.show(); // every showing starts empty
        Press(QString::fromLatin1(c.keys));
        EXPECT_EQ(keypad.Text(), QString::fromLatin1(c.shown));
        EXPECT_DOUBLE_EQ(keypad.Value(), c.value);
        EXPECT_EQ(beeps.BeepCount(), c.beeps);
    }
}

TEST_F(KeypadTest, HiddenArithmeticKeysChangeNothing)
{
    Press("42");
    for (QPushButton *key : keypad.ArithmeticKeys)
        key->click();
    EXPECT_EQ(keypad.Text(), QStringLiteral("42"));
}

TEST_F(KeypadTest, OkAndCancelEndTheModalShowingAndTheModeLastsOneShowing)
{
    keypad.hide();
    keypad.SetPrompt(QStringLiteral("Please enter Amount"));
    EXPECT_EQ(keypad.labMsg->text(), QStringLiteral("Please enter Amount"));
    // Decimal mode off keeps the leading zero in "0712"; after the showing ends, DecimalMode() is
    // on again.
    keypad.SetDecimalMode(false);
    QTimer::singleShot(0, &keypad, [this] {
        Press("0712");
        QTest::mouseClick(keypad.btnOk, Qt::LeftButton);
    });
    EXPECT_EQ(keypad.exec(), TF_Keypad::mrOk);
    EXPECT_EQ(keypad.Text(), QStringLiteral("0712"));
    EXPECT_TRUE(keypad.DecimalMode());

    QTimer::singleShot(0, &keypad, [this] {
        Press("3.5");
        QTest::mouseClick(keypad.btnCancel, Qt::LeftButton);
    });
    EXPECT_EQ(keypad.exec(), TF_Keypad::mrCancel);
    // After Cancel the value typed during the showing, 3.5, can still be read.
    EXPECT_DOUBLE_EQ(keypad.Value(), 3.5);
}

TEST(Keypad, EnsureKeypadCreatesOneOwnedByTheMainWindow)
{
    {
        QWidget mainWindow;
        // The keypad is created only once: a second call returns the same object, and it is a
        // child of the given window.
        TF_Keypad *first = EnsureKeypad(&mainWindow);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(F_Keypad, first);
        EXPECT_EQ(first->parent(), &mainWindow);
        EXPECT_EQ(EnsureKeypad(&mainWindow), first);
    }
    // Destroying the main window at the end of the inner scope deletes the keypad and clears the
    // global.
    EXPECT_EQ(F_Keypad, nullptr);
}

// ---- scroll panels

struct ScrollGridTest : public ControlsTest
{
    ScrollGridTest()
    {
        // Switched on for every grid test and off again in the destructor, so tests outside this
        // fixture are not affected by it.
        SetLayoutSizes(true);
        area = new QWidget(&host);
        area->setGeometry(10, 10, 300, 200);
        area->show();
    }
    ~ScrollGridTest() override { SetLayoutSizes(false); }

    QWidget *area = nullptr;
};

TEST_F(ScrollGridTest, MoreRowsThanCapacityGiveOneMessageEachAndKeepTheRows)
{
    // A capacity of three rows: the fourth AddRow returns null, shows one error message and leaves
    // the first three rows in place.
    TScrollGrid grid(&host, Qt::AlignLeft, RowHeight, 3, QList<int> {100, 60},
                     QStringList {"League", "Games"}, area);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(grid.AddRow({QString::number(i), "x"}, quint32(i), 1), nullptr);
    EXPECT_TRUE(recorder.Entries().isEmpty());
    EXPECT_EQ(grid.AddRow({"3", "x"}, 3, 1), nullptr);
    EXPECT_EQ(grid.RowCount(), 3);
    EXPECT_EQ(recorder.Texts(),
              QStringList {QStringLiteral(
                  "ERROR: Try to allocate more than available Items in Scrollpanel!")});
    EXPECT_EQ(grid.Row(2)->Id, 2u);
}

TEST_F(ScrollGridTest, ClickingRowTwoThenRowFiveMovesTheSelection)
{
    // Eight row slots with one 200-wide column; row ids are 100 to 105, while tags follow the row
    // index.
    TScrollGrid grid(&host, Qt::AlignLeft, RowHeight, 8, 200, QStringLiteral("Events"), area);
    QList<quint32> clicked;
    grid.SetRowClick([&](TBasePanel *row) { clicked.append(row->Id); });
    for (int i = 0; i < 6; ++i)
        grid.AddRow({QStringLiteral("Event %1").arg(i)}, quint32(100 + i), 2);
    // An unselected row goes back to the application's normal button colour.
    const QColor face = QApplication::palette().color(QPalette::Button);

    TBasePanel *two = grid.Row(2);
    TBasePanel *five = grid.Row(5);
    QTest::mouseClick(two, Qt::LeftButton);
    EXPECT_TRUE(two->Selected);
    EXPECT_EQ(two->Color(), QColor(Qt::white));
    // a click on a cell is a click on its row
    grid.ScrollPanel->ensureWidgetVisible(five);
    QTest::mouseClick(five->Cells[0], Qt::LeftButton);

    // Each click reports the row's id, and selecting row five turns row two back to the plain
    // face.
    EXPECT_EQ(clicked, (QList<quint32> {102, 105}));
    EXPECT_TRUE(five->Selected);
    EXPECT_EQ(five->Color(), QColor(Qt::white));
    EXPECT_FALSE(two->Selected);
    EXPECT_EQ(two->Color(), face);
    EXPECT_EQ(grid.ScrollPanel->SelectedIndex, 5);
    EXPECT_EQ(five->Tag, 5);
}

TEST_F(ScrollGridTest, RowSelectedAgainAfterUnselectAllStaysSelected)
{
    TScrollGrid grid(&host, Qt::AlignLeft, RowHeight, 4, 200, QStringLiteral("Events"), area);
    for (int i = 0; i < 4; ++i)
        grid.AddRow({QString::number(i)}, quint32(i), 2);
    QTest::mouseClick(grid.Row(1), Qt::LeftButton);
    // UnselectAll clears the row's Selected flag but leaves SelectedIndex at 1.
    grid.UnselectAll();
    EXPECT_FALSE(grid.Row(1)->Selected);
    EXPECT_EQ(grid.ScrollPanel->SelectedIndex, 1);
    // Clicking the same row again must still select it, even though the selected index already
    // points at it.
    QTest::mouseClick(grid.Row(1), Qt::LeftButton);
    EXPECT_TRUE(grid.Row(1)->Selected);
    EXPECT_EQ(grid.Row(1)->Color(), QColor(Qt::white));
}

TEST_F(ScrollGridTest, CellsAreTrimmedAndHintedWithTheTrimmedText)
{
    TScrollGrid grid(&host, Qt::AlignRight, RowHeight, 1, QList<int> {80, 90, 70},
                     QStringList {"Home", "Away", "Odds"}, area);
    TOdds odds;
    odds.Type = 2;
    odds.Value = 2.5;
    odds.Text = QStringLiteral("3/2");
    // Leading and trailing spaces and tabs are trimmed from each cell's text, and the trimmed text
    // also becomes its tooltip.
    TBasePanel *row = grid.AddRow({"  Arsenal  ", "\tChelsea ", "3/2"}, 11, 2, odds);
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->CellCount, 3u);
    const char *expected[] = {"Arsenal", "Chelsea", "3/2"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(row->Cells[i]->text(), QString::fromLatin1(expected[i]));
        EXPECT_EQ(row->Cells[i]->toolTip(), QString::fromLatin1(expected[i]));
        EXPECT_TRUE(row->Cells[i]->alignment() & Qt::AlignRight);
    }
    EXPECT_EQ(row->Odds, odds);
    // cells: 6 narrower than their column, 3 in, 2 apart; headers: 1 in, 2 apart
    EXPECT_EQ(row->Cells[1]->geometry(), QRect(3 + 74 + 2, 3, 84, RowHeight - 6));
    EXPECT_EQ(grid.HeaderLabels[2]->x(), 1 + 80 + 2 + 90 + 2);
    EXPECT_EQ(grid.ColumnCount, 3);
}

TEST_F(ScrollGridTest, RowsScrollByRowHeightOnAFingerWideBarAndTheLastRowIsReachable)
{
    const int itemHeight = 48; // taller than the scroll step
    TScrollGrid grid(&host, Qt::AlignLeft, itemHeight, 10, 200, QStringLiteral("Leagues"), area);
    for (int i = 0; i < 10; ++i)
        grid.AddRow({QString::number(i)}, quint32(i), 1);
    EXPECT_EQ(grid.geometry(), area->rect());
    QScrollBar *bar = grid.ScrollPanel->verticalScrollBar();
    // The scroll step stays 36 although each row is 48 high.
    EXPECT_EQ(bar->singleStep(), 36);
    // Size and range are settled after layout, so both are polled for up to 3 s.
    QTRY_COMPARE_WITH_TIMEOUT(bar->width(), 30, 3000);
    QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 0, 3000);
    // After scrolling to the end, the whole last row must lie inside the viewport, not be cut off
    // at the bottom.
    bar->setValue(bar->maximum());
    QTest::qWait(10);
    TBasePanel *last = grid.Row(9);
    const QRect inViewport(last->mapTo(grid.ScrollPanel->viewport(), QPoint(0, 0)), last->size());
    EXPECT_TRUE(grid.ScrollPanel->viewport()->rect().contains(inViewport));

    // the grid follows its parent
    area->resize(250, 150);
    EXPECT_EQ(grid.size(), QSize(250, 150));
}

} // namespace

// The browser against a port with nothing behind it, which a server takes later: the
// engine's own error page never shows; the terminal's page does, and the page asked for
// follows by itself once the server answers.
TEST(WebBrowser, PageNotReachedShowsTheTerminalsOwnPageUntilTheServerAnswers)
{
    // Turns the browser on for this test only; the guard sets the variable back to "1" whatever
    // the outcome.
    qputenv("STAKORA_NO_BROWSER", "0");
    const auto restore = qScopeGuard([] { qputenv("STAKORA_NO_BROWSER", "1"); });
    TestEnv env;
    quint16 port = 0;
    {
        // Listening on port 0 gets a free port, and the probe closes at the end of the scope,
        // leaving that port with nothing behind it.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    QWidget host;
    host.resize(640, 420);
    TCppWebBrowser browser(&host);
    browser.resize(640, 420);
    host.show();
    // The test expects the browser's own page to read "tries again every 1 s" with this interval
    // set.
    browser.SetRetryInterval(300);
    const QString url = QStringLiteral("http://127.0.0.1:%1/start.html").arg(port);
    browser.Navigate(url);
    // Up to 60 s is allowed for the failed load to turn into the terminal's own page.
    ASSERT_TRUE(WaitFor([&] { return browser.ShowingOwnPage(); }, 60000));
    EXPECT_TRUE(browser.OwnPageHtml().contains("The bookmaker's server cannot be reached"));
    EXPECT_TRUE(browser.OwnPageHtml().contains("Page: " + url));
    EXPECT_TRUE(browser.OwnPageHtml().contains("tries again every 1 s"));
    EXPECT_FALSE(browser.PageLoaded());
    // Only one navigation has been asked for so far.
    EXPECT_EQ(browser.NavigateCount(), 1);

    StakoraServer server(env.Root() + QStringLiteral("/server.db"), StakoraServer::TestOptions());
    // The server takes the very port the browser is already trying.
    ASSERT_EQ(server.Listen(QHostAddress::LocalHost, port), port);
    ASSERT_TRUE(WaitFor([&] { return browser.PageLoaded(); }, 60000));
    EXPECT_FALSE(browser.ShowingOwnPage());
    // The page loads through the browser's own retries, so the retry count rises while the
    // navigation count stays at 1.
    EXPECT_GE(browser.RetryCount(), 1);
    EXPECT_EQ(browser.NavigateCount(), 1); // asked again by itself, not by a screen
}
