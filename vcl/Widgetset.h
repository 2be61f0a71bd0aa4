#pragma once

// The verbs the components ask of the platform, and nothing else. Each platform's widgetset
// (vcl/qt/, vcl/win32/) defines every function declared here and the handle type; the build
// links exactly one of them, so no call goes through a virtual table and no component knows
// which one it got.
//
// The components keep all state (bounds, caption, colour, font, visibility, border style, window
// state). A widgetset is told when a part of that state changes and reads the rest from the
// component when it needs it; it keeps only what the platform itself needs (a window, a font
// object, a brush). The other way, a widgetset reports what the user did through one entry point
// of the component: TForm::KeyDown, TForm::CloseRequested, TButton::Clicked. Those run the bound
// handler under Application->Guard, so nothing a handler throws reaches the platform's event
// loop; a widgetset calls them straight from its event handling and expects them to return.
//
// Coordinates and font heights are at 96 pixels per inch, as the design gives them: the
// widgetset scales them to the monitor. Text is UTF-8 throughout.

#include "vcl/Graphics.h"

#include <string>
#include <utility>
#include <vector>

class TButton;
class TControl;
class TForm;
class TLabel;

// What a control holds of the platform once it has a native object: each widgetset defines
// it (a widget and its state on Qt, a window with its font and brush on Win32). Owned by the
// control; made by a CreateHandle, freed by TWSControl::DestroyHandle.
struct TWSHandle;

// What every control's native object does.
class TWSControl {
public:
    // Frees the control's native object and its handle. A control's children are destroyed
    // before it; a widgetset may nonetheless find a child's object already gone with its parent's
    // and must then only free the handle.
    static void DestroyHandle(TControl& control);
    // Moves and sizes the native object to the control's Left, Top, Width and Height. For a
    // child control they are its place in the form's client area; for a form they are its outer
    // frame, decorations included, and take effect at the latest at the form's next
    // TWSForm::Show (a hidden form may wait for it).
    static void SetBounds(TControl& control);
    // The text a label or a button shows, exactly as given.
    static void SetText(TControl& control, const std::string& text);
    // The font the control draws its text with (its own or its parent's, already chosen), and
    // the font's Color as the text's colour. "MS Sans Serif" is to be shown by a face that has
    // the text's letters (Cyrillic included) where the named one cannot show them.
    static void SetFont(TControl& control, const TFont& font);
    // Shows or hides a child control inside its form. Forms use TWSForm::Show and Hide.
    static void ShowHide(TControl& control, bool visible);
};

class TWSLabel {
public:
    // A static text inside `parent`'s native object: left and top aligned, plain text (no
    // markup, no mnemonics), never takes the focus.
    static TWSHandle* CreateHandle(TLabel& label, TWSHandle* parent);
    // Wraps the text at word boundaries inside the label's width, or keeps it on one line.
    static void SetWordWrap(TLabel& label, bool wordWrap);
};

class TWSButton {
public:
    // A push button inside `parent`'s native object. It takes the focus (the first button of a
    // form has it when the form is shown) and is the form's default button: a mouse click, Space
    // while it has the focus and Enter on its form press it, and each press calls
    // button.Clicked() once.
    static TWSHandle* CreateHandle(TButton& button, TWSHandle* parent);
};

// How a form is to be shown, worked out by the form from its WindowState and BorderStyle.
enum class TWSShow {
    Normal, // the outer frame at the form's Left, Top, Width and Height
    Minimized,
    Maximized, // the desktop's maximized state, with its frame
    FullScreen, // no frame, covering exactly one whole monitor, task bars and panels included
};

class TWSForm {
public:
    // A hidden top-level window for the form, with the frame its BorderStyle asks for, made at
    // once: the desktop may be asked about the frame now, so that the answer is there by the
    // first show. The form then gives it its names, colour and font, and its controls make their
    // objects inside it.
    //
    // What the window must do from then on:
    // - A key that goes down (auto-repeat included) while the window itself has the keyboard
    //   focus calls form.KeyDown with the key's virtual-key code (VK_LEFT, 'A' for the A key of
    //   any layout, VK_NUMPAD0 + n for keypad digits) and the modifiers held. A key that a
    //   focused control takes (the button's Space and Enter) does not reach the form. A form
    //   without controls holds the focus itself, and Tab is a key like any other on it; a form
    //   with controls never takes the focus from them.
    // - Every close request (Alt+F4, the window manager's or the system menu's Close, a close
    //   message from outside) calls form.CloseRequested() and closes nothing itself: the form
    //   decides, and hides itself or ends the program.
    // - The client area shows the form's Color. A form without controls is one flat colour:
    //   painted by the platform from the colour alone, with no picture of the window kept, so
    //   memory does not grow with the monitor.
    static TWSHandle* CreateHandle(TForm& form);
    // The window takes the frame of the form's BorderStyle. It may hide the window meanwhile:
    // the form shows it again afterwards if it is visible.
    static void SetBorderStyle(TForm& form);
    // `caption` is the title bar's text, exactly as given, an empty one included. `title` is the
    // program's title (Application->Title), under which task bars, window lists and Alt+Tab
    // show the program.
    static void SetNames(TForm& form, const std::string& caption, const std::string& title);
    // What a screen reader is told of the window besides its caption (TForm::Description):
    // `dialog` for a form that holds controls, and `description`, the text of its labels, which
    // the reader reads as the window opens. Given once the window exists, and again at every
    // change.
    static void SetAccessibility(TForm& form, bool dialog, const std::string& description);
    // The colour of the form's client area; system colours (clBtnFace...) are the desktop's.
    static void SetColor(TForm& form, TColor color);
    // Shows the window as `how` says, raised and active, or, if it is shown already, changes it
    // to `how`. The first show returns once the window is on the screen (or after about a
    // second), input waiting meanwhile in order: a form shown before another is hidden really is
    // on the screen before the other goes. FullScreen covers exactly the monitor `monitorOf` is
    // on, or the primary monitor where `monitorOf` is null, and stays so.
    static void Show(TForm& form, TWSShow how, const TForm* monitorOf);
    static void Hide(TForm& form);
};

class TWSApplication {
public:
    // Sets up the platform's side of the program: the connection to the display, the program's
    // identity (its name for the desktop, its icon) and the stand-ins for fonts. Where the
    // program cannot run (no display), says so in one line on stderr and exits with status 1.
    static void Initialize();
    // The program's title changed: where the platform shows the program by a window of its own
    // (Windows' hidden owner window), that window takes it; screen readers name the program by
    // it. The forms get it by SetNames.
    static void SetTitle(const std::string& title);
    // The form whose window is active now, if any.
    static TForm* ActiveForm();
    // Processes events until Terminate; the program's icon may be set once the first picture
    // is on the screen.
    static void Run();
    // Makes Run return once the event that called it is handled; events after it are not
    // processed.
    static void Terminate();
    // After Run and the forms' end: takes the platform's side down, so that Initialize may set it
    // up afresh.
    static void Done();
    // An error for the user: one line on stderr (as PrintError) and, where someone can see it, a
    // message box with `title` as its caption that waits to be closed.
    static void ShowError(const std::string& title, const std::string& message);
    // One line on stderr, after the program's name: "deadpixels: message".
    static void PrintError(const std::string& message);
};
