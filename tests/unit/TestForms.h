#pragma once

// The forms the tests of the components and of the Qt widgetset share: one with every kind of
// property, field and handler the designs of the program use, and one that counts its close
// queries and may refuse them.

#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

inline const char* const LoadFormDesign = //
    "object LoadForm: TLoadForm\n"
    "  Left = 120\n"
    "  Top = 80\n"
    "  Width = 400\n"
    "  Height = 300\n"
    "  Caption = 'Проверка монитора'\n"
    "  Color = $00F0CAA6\n"
    "  Font.Charset = RUSSIAN_CHARSET\n"
    "  Font.Color = clWindowText\n"
    "  Font.Height = -13\n"
    "  Font.Name = 'MS Sans Serif'\n"
    "  Font.Style = []\n"
    "  OldCreateOrder = True\n"
    "  PixelsPerInch = 120\n"
    "  TextHeight = 16\n"
    "  OnCreate = FormCreate\n"
    "  OnKeyDown = FormKeyDown\n"
    "  OnCloseQuery = FormCloseQuery\n"
    "  object Label1: TLabel\n"
    "    Left = 8\n"
    "    Top = 8\n"
    "    Width = 384\n"
    "    Height = 58\n"
    "    Caption = 'Стрелочками влево и вправо меняйте цвет экрана'\n"
    "    Font.Height = -24\n"
    "    Font.Style = [fsBold, fsItalic]\n"
    "    ParentFont = False\n"
    "    WordWrap = True\n"
    "  end\n"
    "  object Label2: TLabel\n"
    "    Left = 8\n"
    "    Top = 72\n"
    "    Width = 200\n"
    "    Height = 16\n"
    "    Caption = 'hidden'\n"
    "    Visible = False\n"
    "  end\n"
    "  object Button1: TButton\n"
    "    Left = 150\n"
    "    Top = 250\n"
    "    Width = 100\n"
    "    Height = 25\n"
    "    Caption = 'Продолжить'\n"
    "    TabOrder = 0\n"
    "    OnClick = Button1Click\n"
    "  end\n"
    "end\n";

class TLoadForm : public TForm {
public:
    using TForm::TForm;

    TLabel* Label1 {};
    TLabel* Label2 {};
    TButton* Button1 {};

    int creates = 0;
    std::string captionSeenOnCreate;
    std::vector<TObject*> clickSenders;
    std::vector<std::pair<WORD, TShiftState>> keys;
    bool allowClose = true;

    void FormCreate(TObject*)
    {
        ++creates;
        if (Label1)
            captionSeenOnCreate = Label1->Caption;
    }
    void Button1Click(TObject* Sender) { clickSenders.push_back(Sender); }
    void FormKeyDown(TObject*, WORD& Key, TShiftState Shift) { keys.emplace_back(Key, Shift); }
    void FormCloseQuery(TObject*, bool& CanClose) { CanClose = allowClose; }

    void Publish(TPublished& p) override
    {
        p.Field("Label1", Label1);
        p.Field("Label2", Label2);
        p.Field("Button1", Button1);
        p.Handler("FormCreate", this, &TLoadForm::FormCreate);
        p.Handler("Button1Click", this, &TLoadForm::Button1Click);
        p.Handler("FormKeyDown", this, &TLoadForm::FormKeyDown);
        p.Handler("FormCloseQuery", this, &TLoadForm::FormCloseQuery);
    }
};

inline const char* const CloseFormDesign = //
    "object CloseForm: TCloseForm\n"
    "  Left = 60\n"
    "  Top = 60\n"
    "  Width = 300\n"
    "  Height = 200\n"
    "  Caption = 'close'\n"
    "  OnCloseQuery = FormCloseQuery\n"
    "end\n";

class TCloseForm : public TForm {
public:
    using TForm::TForm;
    ~TCloseForm() override
    {
        if (destroyed)
            *destroyed = true;
    }

    bool allowClose = true;
    int queries = 0;
    bool* destroyed = nullptr;

    void FormCloseQuery(TObject*, bool& CanClose)
    {
        ++queries;
        CanClose = allowClose;
    }

    void Publish(TPublished& p) override
    {
        p.Handler("FormCloseQuery", this, &TCloseForm::FormCloseQuery);
    }
};

// What the checks below need of the widgetset under test.
struct WidgetsetHooks {
    // Runs the event loop with its argument as the first event; whether something terminated
    // the program.
    std::function<bool(std::function<void()>)> runEndsByItself;
    // Shows the form and waits until it is up.
    std::function<void(TForm&)> show;
    // A close from outside the program, as Alt+F4 and the window manager's close arrive.
    std::function<void(TForm&)> closeFromOutside;
    // Whether the form's window is shown.
    std::function<bool(const TForm&)> windowShown;
    // Runs its argument as a later event of the loop.
    std::function<void(std::function<void()>)> post;
};

// A form that is not the main form closes as its close query decides, from Close() and from
// outside alike, and the program goes on.
struct CloseCase {
    const char* name;
    bool fromOutside; // false: Close()
    bool allow;
};

inline void PrintTo(const CloseCase& c, std::ostream* os)
{
    *os << c.name;
}

inline void ExpectCloseQueryDecides(TCloseForm& form, const CloseCase& c, const WidgetsetHooks& ws)
{
    ws.show(form);
    form.allowClose = c.allow;

    if (c.fromOutside)
        ws.closeFromOutside(form);
    else
        form.Close();

    EXPECT_EQ(form.queries, 1);
    EXPECT_EQ(form.Visible(), !c.allow);
    EXPECT_EQ(ws.windowShown(form), !c.allow);
    EXPECT_FALSE(Application->Terminated());
}

// The main form's close query refuses Close() and a close from outside: the form stays and
// the loop goes on, until the query allows the last close (from outside if lastFromOutside).
inline void ExpectMainFormVetoKeepsTheProgramRunning(
    TCloseForm*& mainForm, const WidgetsetHooks& ws, bool lastFromOutside)
{
    Application->CreateForm(mainForm);
    mainForm->allowClose = false;
    bool stillShown = false, terminated = true, loopWentOn = false;
    int queries = 0;

    const bool ended = ws.runEndsByItself([&] {
        mainForm->Close();
        ws.closeFromOutside(*mainForm);
        stillShown = mainForm->Visible() && ws.windowShown(*mainForm);
        terminated = Application->Terminated();
        ws.post([&] {
            loopWentOn = true;
            mainForm->allowClose = true;
            if (lastFromOutside)
                ws.closeFromOutside(*mainForm);
            else
                mainForm->Close();
            queries = mainForm->queries;
        });
    });

    EXPECT_TRUE(ended);
    EXPECT_TRUE(stillShown);
    EXPECT_FALSE(terminated);
    EXPECT_TRUE(loopWentOn);
    EXPECT_EQ(queries, 3);
}

// As the program ends: the main form hides behind another form, whose key handler later closes
// the main form. The program ends without asking the other form, which would refuse, and Run
// destroys both. `runEndsByItself` runs the event loop with its argument as the first event and
// says whether something terminated the program.
inline void ExpectMainFormCloseEndsRunWithoutAskingOthers(
    const std::function<bool(std::function<void()>)>& runEndsByItself)
{
    bool mainDestroyed = false, otherDestroyed = false;
    int otherQueries = -1;
    TCloseForm* mainForm = nullptr;
    Application->CreateForm(mainForm);
    mainForm->destroyed = &mainDestroyed;
    auto* other = new TCloseForm(Application);
    Application->LoadForm(*other);
    other->allowClose = false;
    other->destroyed = &otherDestroyed;

    const bool ended = runEndsByItself([&] {
        other->Show();
        mainForm->Hide();
        mainForm->Close();
        otherQueries = other->queries;
    });

    EXPECT_TRUE(ended);
    EXPECT_EQ(otherQueries, 0) << "the program ends without asking the other forms";
    EXPECT_TRUE(mainDestroyed);
    EXPECT_TRUE(otherDestroyed) << "Run() destroys every form";
}
