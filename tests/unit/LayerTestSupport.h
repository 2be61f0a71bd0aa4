#pragma once

// Small helpers shared by the layer's tests.

#include "vcl/Forms.h"
#include "vcl/qt/Handle.h"

#include <QTest>
#include <gtest/gtest.h>
#include <string>

// The Continue button as the program's designs have it, at a place of the form's choosing: the
// last object of a form's design text.
inline std::string ContinueButtonDesign(int left, int top)
{
    return "  object Button1: TButton\n"
           "    Left = "
        + std::to_string(left) + "\n    Top = " + std::to_string(top)
        + "\n"
          "    Width = 100\n"
          "    Height = 25\n"
          "    Caption = 'Продолжить'\n"
          "    TabOrder = 0\n"
          "    OnClick = Button1Click\n"
          "  end\n";
}

inline void ShowAndWait(TForm& form)
{
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(QtWidget(form)));
}
