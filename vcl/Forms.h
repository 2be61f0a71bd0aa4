#pragma once

// Forms and the application object. A form is a top-level window whose layout and event
// bindings come from its design description; the application creates the forms, runs the event
// loop and ends the program when the main form closes. What the platform does for them, the
// widgetset does (vcl/Widgetset.h).

#include "vcl/Controls.h"

#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TDefaultMonitor { dmDesktop, dmPrimary, dmMainForm, dmActiveForm };

class TApplication;
enum class TWSShow;

class TForm : public TControl {
public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;

    TWindowState GetWindowState() const { return m_windowState; }
    void SetWindowState(TWindowState state);
    TFormBorderStyle GetBorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TFormBorderStyle style);
    TDefaultMonitor GetDefaultMonitor() const { return m_defaultMonitor; }
    void SetDefaultMonitor(TDefaultMonitor monitor) { m_defaultMonitor = monitor; }

    TProperty<TForm, TWindowState, &TForm::GetWindowState, &TForm::SetWindowState> WindowState {
        this
    };
    TProperty<TForm, TFormBorderStyle, &TForm::GetBorderStyle, &TForm::SetBorderStyle> BorderStyle {
        this
    };
    TProperty<TForm, TDefaultMonitor, &TForm::GetDefaultMonitor, &TForm::SetDefaultMonitor>
        DefaultMonitor { this };

    // Kept as the design gives them. Coordinates are at PixelsPerInch; the widgetset scales them.
    bool OldCreateOrder = false;
    int PixelsPerInch = 96;
    int TextHeight = 13;

    TNotifyEvent OnCreate;
    TKeyEvent OnKeyDown;
    TCloseQueryEvent OnCloseQuery;

    void Show() { Visible = true; }
    void Hide() { Visible = false; }
    // Asks OnCloseQuery; if the form may close, hides it, and if it is the main form, ends the
    // program.
    void Close();
    // True when the form may close.
    virtual bool CloseQuery();

    void SetVisible(bool visible) override;
    void DefineProperties(TPropertyList& list) override;

    // What a screen reader is told of the form besides its caption, so that it reads the form's
    // text as the window opens, not only the control that has the focus. A form that holds
    // controls is a dialog; its description is the text of its visible labels, in their order,
    // one a line. A form without controls is a plain window with no description.
    bool PresentedAsDialog() const { return !Controls().empty(); }
    std::string Description() const;

    // Entry points for the widgetset: a key went down on the form itself, or the desktop asked
    // the window to close. Both run through the application's exception guard.
    void KeyDown(WORD key, TShiftState shift);
    void CloseRequested();

protected:
    TWSHandle* NewHandle(TWSHandle* parent) override;
    void ApplyAll() override;
    void ApplyBounds() override;
    void ApplyCaption() override;
    void ApplyColor() override;
    void ApplyVisible() override;
    void ChildrenChanged() override;

private:
    friend class TApplication;
    void ApplyAccessibility();
    void ShowWindow();
    TWSShow ShowHow() const;
    // The form on whose monitor a full-screen show goes; null for the primary monitor.
    const TForm* MonitorReference() const;

    TWindowState m_windowState = wsNormal;
    TFormBorderStyle m_borderStyle = bsSizeable;
    TDefaultMonitor m_defaultMonitor = dmActiveForm;
    bool m_destroying = false;
};

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    // Sets up the platform: display connection, program identity, icon, and the design
    // descriptions built into the program. Exits with status 1 and one line on stderr when no
    // display can be opened.
    void Initialize();

    std::string GetTitle() const { return m_title; }
    void SetTitle(std::string title);
    TProperty<TApplication, std::string, &TApplication::GetTitle, &TApplication::SetTitle> Title {
        this
    };

    TForm* MainForm() const { return m_mainForm; }

    // Creates a form of class T from its design description, storing it in Reference before the
    // form's own construction runs. The first form created is the main form. An error in the
    // description is reported and ends the program with status 1.
    template <class T> void CreateForm(T*& Reference);

    // Processes events until Terminate; then destroys every form, without asking them, and takes
    // the platform's side down.
    void Run();
    void Terminate();
    bool Terminated() const { return m_terminated; }

    // Reports an exception that escaped a handler: message box and stderr, unless OnException
    // takes it.
    std::function<void(TObject* Sender, const std::exception& E)> OnException;
    void HandleException(TObject* Sender);

    // Runs a handler so that nothing it throws reaches the platform's event loop.
    template <class F> void Guard(TObject* sender, F&& f)
    {
        try {
            f();
        } catch (...) {
            HandleException(sender);
        }
    }

    // Adds a design description under its file name; the descriptions built into the program
    // are added by Initialize. Forms find theirs by the class name of their top object.
    void AddDesign(std::string fileName, std::string text);

    // Loads a form's design description onto it and runs OnCreate. Throws EDesignError.
    void LoadForm(TForm& form);
    // Destroys every form now, newest first.
    void DestroyForms();

private:
    void FormCreated(TForm* form);
    [[noreturn]] void StartupError(const std::exception& e);

    std::string m_title;
    TForm* m_mainForm = nullptr;
    bool m_terminated = false;
    bool m_initialized = false;
    std::vector<std::pair<std::string, std::string>> m_designs; // file name, text
};

extern TApplication* const Application;

template <class T> void TApplication::CreateForm(T*& Reference)
{
    // Reference holds the form before its constructor runs, so OnCreate handlers that go through
    // the global reference find their own form there.
    void* memory = ::operator new(sizeof(T));
    Reference = static_cast<T*>(memory);
    T* form = nullptr;
    try {
        form = new (memory) T(this);
    } catch (...) {
        ::operator delete(memory);
        Reference = nullptr;
        throw;
    }
    try {
        FormCreated(form);
        LoadForm(*form);
    } catch (const std::exception& e) {
        StartupError(e);
    }
}
