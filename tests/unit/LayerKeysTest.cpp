// Keys as a form's OnKeyDown sees them: Qt's keys mapped to virtual-key codes and shift states,
// and the way from a key press on a window to the handler.

#include "tests/unit/LayerTestSupport.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"
#include "vcl/qt/Handle.h"
#include "vcl/qt/Keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

struct VirtualKeyCase {
    const char* name;
    int qtKey;
    bool keypad; // KeypadModifier set
    unsigned scanCode; // X11 keycode: evdev code + 8
    WORD vk;
};

constexpr int CyrillicEf = 0x0424; // 'Ф', on the key of A in the Russian layout
constexpr int CyrillicYa = 0x042F; // 'Я', on the key of Z
constexpr int CyrillicShortI = 0x0419; // 'Й', on the key of Q
constexpr int CyrillicZhe = 0x0416; // 'Ж', on the key of ;

const VirtualKeyCase VirtualKeys[] = {
    { "LetterA", Qt::Key_A, false, 38, 'A' },
    { "LetterZ", Qt::Key_Z, false, 52, 'Z' },
    { "Digit0", Qt::Key_0, false, 19, '0' },
    { "Digit9", Qt::Key_9, false, 18, '9' },
    { "Left", Qt::Key_Left, false, 113, VK_LEFT },
    { "Up", Qt::Key_Up, false, 111, VK_UP },
    { "Right", Qt::Key_Right, false, 114, VK_RIGHT },
    { "Down", Qt::Key_Down, false, 116, VK_DOWN },
    { "Escape", Qt::Key_Escape, false, 9, VK_ESCAPE },
    { "Return", Qt::Key_Return, false, 36, VK_RETURN },
    { "KeypadEnter", Qt::Key_Enter, true, 104, VK_RETURN },
    { "Space", Qt::Key_Space, false, 65, VK_SPACE },
    { "Tab", Qt::Key_Tab, false, 23, VK_TAB },
    { "ShiftTab", Qt::Key_Backtab, false, 23, VK_TAB },
    { "F1", Qt::Key_F1, false, 67, VK_F1 },
    { "F12", Qt::Key_F12, false, 96, VK_F1 + 11 },
    // Num Lock on: the keypad's digits have codes of their own.
    { "Keypad0", Qt::Key_0, true, 90, VK_NUMPAD0 },
    { "Keypad5", Qt::Key_5, true, 84, VK_NUMPAD0 + 5 },
    { "Keypad9", Qt::Key_9, true, 81, VK_NUMPAD0 + 9 },
    { "KeypadPlus", Qt::Key_Plus, true, 86, VK_ADD },
    { "KeypadMinus", Qt::Key_Minus, true, 82, VK_SUBTRACT },
    { "KeypadAsterisk", Qt::Key_Asterisk, true, 63, VK_MULTIPLY },
    { "MainBlockMinus", Qt::Key_Minus, false, 20, VK_OEM_MINUS },
    // Num Lock off: the keypad sends the arrows, Home and so on, which are the main block's keys.
    { "KeypadLeftNumLockOff", Qt::Key_Left, true, 83, VK_LEFT },
    { "KeypadRightNumLockOff", Qt::Key_Right, true, 85, VK_RIGHT },
    { "KeypadHomeNumLockOff", Qt::Key_Home, true, 79, VK_HOME },
    { "KeypadFiveNumLockOff", Qt::Key_Clear, true, 84, VK_CLEAR },
    // Letters of other layouts go by their key's place.
    { "CyrillicEfOnKeyA", CyrillicEf, false, 38, 'A' },
    { "CyrillicYaOnKeyZ", CyrillicYa, false, 52, 'Z' },
    { "CyrillicShortIOnKeyQ", CyrillicShortI, false, 24, 'Q' },
    // The Russian letters on the punctuation keys get those keys' codes, as on Windows.
    { "CyrillicZheOnSemicolonKey", CyrillicZhe, false, 47, VK_OEM_1 },
    // Shift on a digit key is still that digit's key.
    { "ExclamationOnKey1", Qt::Key_Exclam, false, 10, '1' },
    { "ParenRightOnKey0", Qt::Key_ParenRight, false, 19, '0' },
    // Shift+8 of the main block is the key of 8, not the keypad's Multiply.
    { "AsteriskOnKey8", Qt::Key_Asterisk, false, 17, '8' },
    { "UnknownKey", Qt::Key_unknown, false, 0, 0 },
    { "KeyWithoutCode", Qt::Key_LaunchMail, false, 171, 0 },
    { "UnplacedScanCode", Qt::Key_unknown, false, 200, 0 },
    { "ScanCodeBelowTheKeycodeRange", Qt::Key_unknown, false, 5, 0 },
};

void PrintTo(const VirtualKeyCase& c, std::ostream* os)
{
    *os << c.name;
}

class VirtualKey : public testing::TestWithParam<VirtualKeyCase> { };

TEST_P(VirtualKey, FromQtKey)
{
    const VirtualKeyCase& c = GetParam();
    EXPECT_EQ(VirtualKeyFromQt(c.qtKey, c.keypad, c.scanCode), c.vk);
}

INSTANTIATE_TEST_SUITE_P(Table, VirtualKey, testing::ValuesIn(VirtualKeys),
    [](const testing::TestParamInfo<VirtualKeyCase>& info) {
        return std::string(info.param.name);
    });

TEST(ShiftState, FromQtModifiers)
{
    const struct {
        Qt::KeyboardModifiers modifiers;
        TShiftState shift;
    } cases[] = {
        { Qt::NoModifier, TShiftState() },
        { Qt::ShiftModifier, ssShift },
        { Qt::ControlModifier, ssCtrl },
        { Qt::AltModifier, ssAlt },
        { Qt::ShiftModifier | Qt::ControlModifier, TShiftState(ssShift) | ssCtrl },
        { Qt::ControlModifier | Qt::AltModifier, TShiftState(ssCtrl) | ssAlt },
        { Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier,
            TShiftState(ssShift) | ssCtrl | ssAlt },
        // The keypad is not a modifier key.
        { Qt::KeypadModifier, TShiftState() },
        { Qt::KeypadModifier | Qt::ShiftModifier, ssShift },
    };
    for (const auto& c : cases) {
        const TShiftState shift = ShiftStateFromQt(unsigned(c.modifiers.toInt()));
        EXPECT_EQ(shift, c.shift) << "modifiers 0x" << std::hex << c.modifiers.toInt();
    }
}

// The key path from a window to OnKeyDown -------------------------------------------------------

const char* const KeyFormDesign = //
    "object KeyForm: TKeyForm\n"
    "  Left = 40\n"
    "  Top = 40\n"
    "  Width = 320\n"
    "  Height = 200\n"
    "  Caption = 'Keys'\n"
    "  OnKeyDown = FormKeyDown\n"
    "end\n";

struct HeardKey {
    WORD key;
    TShiftState shift;
    bool operator==(const HeardKey&) const = default;
};

void PrintTo(const HeardKey& k, std::ostream* os)
{
    *os << "{key " << k.key << ", shift" << (k.shift.Contains(ssShift) ? " Shift" : "")
        << (k.shift.Contains(ssCtrl) ? " Ctrl" : "") << (k.shift.Contains(ssAlt) ? " Alt" : "")
        << "}";
}

class TKeyForm : public TForm {
public:
    using TForm::TForm;

    std::vector<HeardKey> keys;
    std::vector<TObject*> senders;

    void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift)
    {
        keys.push_back({ Key, Shift });
        senders.push_back(Sender);
    }

    void Publish(TPublished& p) override { p.Handler("FormKeyDown", this, &TKeyForm::FormKeyDown); }
};

const std::string ButtonKeyFormDesign = std::string() + //
    "object ButtonKeyForm: TButtonKeyForm\n"
    "  Left = 40\n"
    "  Top = 40\n"
    "  Width = 320\n"
    "  Height = 200\n"
    "  OnKeyDown = FormKeyDown\n"
    + ContinueButtonDesign(110, 80) + "end\n";

class TButtonKeyForm : public TKeyForm {
public:
    using TKeyForm::TKeyForm;

    TButton* Button1 {};
    int clicks = 0;

    void Button1Click(TObject*) { ++clicks; }

    void Publish(TPublished& p) override
    {
        TKeyForm::Publish(p);
        p.Field("Button1", Button1);
        p.Handler("Button1Click", this, &TButtonKeyForm::Button1Click);
    }
};

template <class F> std::unique_ptr<F> ShowActive()
{
    auto form = std::make_unique<F>(Application);
    Application->LoadForm(*form);
    form->Show();
    EXPECT_TRUE(QTest::qWaitForWindowActive(QtWidget(*form)));
    return form;
}

struct KeyEventCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    // A modifier goes down before the key, and is a key down of its own.
    std::vector<HeardKey> expected;
};

void PrintTo(const KeyEventCase& c, std::ostream* os)
{
    *os << c.name;
}

const TShiftState CtrlAlt = TShiftState(ssCtrl) | ssAlt;

const KeyEventCase KeyEvents[] = {
    { "Right", Qt::Key_Right, Qt::NoModifier, { { VK_RIGHT, {} } } },
    { "Left", Qt::Key_Left, Qt::NoModifier, { { VK_LEFT, {} } } },
    { "Escape", Qt::Key_Escape, Qt::NoModifier, { { VK_ESCAPE, {} } } },
    { "Tab", Qt::Key_Tab, Qt::NoModifier, { { VK_TAB, {} } } },
    { "ShiftTab", Qt::Key_Backtab, Qt::ShiftModifier,
        { { VK_SHIFT, ssShift }, { VK_TAB, ssShift } } },
    { "ShiftRight", Qt::Key_Right, Qt::ShiftModifier,
        { { VK_SHIFT, ssShift }, { VK_RIGHT, ssShift } } },
    { "CtrlAltLeft", Qt::Key_Left, Qt::ControlModifier | Qt::AltModifier,
        { { VK_CONTROL, ssCtrl }, { VK_MENU, CtrlAlt }, { VK_LEFT, CtrlAlt } } },
    { "KeypadFive", Qt::Key_5, Qt::KeypadModifier, { { VK_NUMPAD0 + 5, {} } } },
    { "KeypadLeftNumLockOff", Qt::Key_Left, Qt::KeypadModifier, { { VK_LEFT, {} } } },
};

class FormKeyEvent : public testing::TestWithParam<KeyEventCase> { };

// A form without controls holds the focus itself and hears every key, Tab included.
TEST_P(FormKeyEvent, ReachesOnKeyDownOfAFormWithoutControls)
{
    const KeyEventCase& c = GetParam();
    const auto form = ShowActive<TKeyForm>();

    QTest::keyClick(QtWidget(*form)->windowHandle(), c.key, c.modifiers);

    EXPECT_EQ(form->keys, c.expected);
    EXPECT_EQ(form->senders, std::vector<TObject*>(form->keys.size(), form.get()));
    EXPECT_TRUE(QtWidget(*form)->hasFocus()) << "the key must not move the focus away";
}

INSTANTIATE_TEST_SUITE_P(Table, FormKeyEvent, testing::ValuesIn(KeyEvents),
    [](const testing::TestParamInfo<KeyEventCase>& info) { return std::string(info.param.name); });

TEST(FormKeyEvents, AutoRepeatedKeyReachesOnKeyDownEachTime)
{
    const auto form = ShowActive<TKeyForm>();

    for (int i = 0; i < 3; ++i) {
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(QtWidget(*form), &repeat);
    }

    const std::vector<HeardKey> threeTimes(3, HeardKey { VK_RIGHT, {} });
    EXPECT_EQ(form->keys, threeTimes);
}

struct FocusedButtonCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int clicks;
};

const FocusedButtonCase FocusedButtonKeys[] = {
    { "Space", Qt::Key_Space, Qt::NoModifier, 1 },
    { "Return", Qt::Key_Return, Qt::NoModifier, 1 },
    { "KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier, 1 },
    { "Escape", Qt::Key_Escape, Qt::NoModifier, 0 },
    { "Right", Qt::Key_Right, Qt::NoModifier, 0 },
    { "Tab", Qt::Key_Tab, Qt::NoModifier, 0 },
    { "LetterA", Qt::Key_A, Qt::NoModifier, 0 },
};

void PrintTo(const FocusedButtonCase& c, std::ostream* os)
{
    *os << c.name;
}

class FocusedButtonKey : public testing::TestWithParam<FocusedButtonCase> { };

// While its button has the focus, a form hears no keys: they are the button's.
TEST_P(FocusedButtonKey, DoesNotReachTheFormsOnKeyDown)
{
    const FocusedButtonCase& c = GetParam();
    const auto form = ShowActive<TButtonKeyForm>();
    QWidget* button = QtWidget(*form->Button1);
    ASSERT_TRUE(QTest::qWaitFor([button] { return button->hasFocus(); }, 2000))
        << "the only button of an active form has the focus";

    QTest::keyClick(QtWidget(*form)->windowHandle(), c.key, c.modifiers);

    EXPECT_EQ(form->clicks, c.clicks);
    EXPECT_TRUE(form->keys.empty()) << "first key " << form->keys.front().key;
    EXPECT_TRUE(button->hasFocus()) << "no key takes the focus off the only button";
}

// Keys can reach a window before its activation does (on Wayland Qt activates a window only
// after a round trip to the compositor), while no control has the focus yet: they are the
// button's all the same, as the window has the keyboard.
TEST_P(FocusedButtonKey, GoesToTheButtonWhileNoControlHasTheFocusYet)
{
    const FocusedButtonCase& c = GetParam();
    const auto form = ShowActive<TButtonKeyForm>();
    QWidget* button = QtWidget(*form->Button1);
    button->clearFocus();
    ASSERT_EQ(QtWidget(*form)->focusWidget(), nullptr);

    QTest::keyClick(QtWidget(*form)->windowHandle(), c.key, c.modifiers);

    EXPECT_EQ(form->clicks, c.clicks);
    EXPECT_TRUE(form->keys.empty()) << "first key " << form->keys.front().key;
    EXPECT_EQ(QtWidget(*form)->focusWidget(), button);
}

INSTANTIATE_TEST_SUITE_P(Table, FocusedButtonKey, testing::ValuesIn(FocusedButtonKeys),
    [](const testing::TestParamInfo<FocusedButtonCase>& info) {
        return std::string(info.param.name);
    });

} // namespace

void AddKeyTestDesigns()
{
    Application->AddDesign("KeyForm.dfm", KeyFormDesign);
    Application->AddDesign("ButtonKeyForm.dfm", ButtonKeyFormDesign);
}
