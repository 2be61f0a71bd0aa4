#pragma once

// Small helpers shared by the layer's tests.

#include "vcl/Forms.h"
#include "vcl/qt/Handle.h"

#include <QTest>
#include <gtest/gtest.h>
#include <memory>

// A form of class F loaded from its registered design, owned by the test.
template <class F> std::unique_ptr<F> Load()
{
    auto form = std::make_unique<F>(Application);
    Application->LoadForm(*form);
    return form;
}

inline void ShowAndWait(TForm& form)
{
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(QtWidget(form)));
}
