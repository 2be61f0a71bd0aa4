#pragma once

// What the tests of the components and of the Qt widgetset share: a form with every kind of
// property, field and handler the designs of the program use, and the loading of a form.

#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

// A form of class F loaded from its registered design, owned by the test.
template <class F> std::unique_ptr<F> Load()
{
    auto form = std::make_unique<F>(Application);
    Application->LoadForm(*form);
    return form;
}

// A window with nothing in it but its colour.
inline const char* const PlainFormDesign = //
    "object PlainForm: TPlainForm\n"
    "  Left = 50\n"
    "  Top = 50\n"
    "  Width = 200\n"
    "  Height = 120\n"
    "  Color = clRed\n"
    "end\n";

class TPlainForm : public TForm {
public:
    using TForm::TForm;
};

// A form that covers its monitor from its design on: borderless and maximised, black.
inline const char* const FullScreenFormDesign = //
    "object FullScreenForm: TFullScreenForm\n"
    "  Left = 100\n"
    "  Top = 100\n"
    "  Width = 320\n"
    "  Height = 240\n"
    "  BorderStyle = bsNone\n"
    "  WindowState = wsMaximized\n"
    "  Color = clBlack\n"
    "end\n";

class TFullScreenForm : public TForm {
public:
    using TForm::TForm;
};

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
