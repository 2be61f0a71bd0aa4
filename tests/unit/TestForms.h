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
