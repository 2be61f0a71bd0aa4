// The layer's tests run on Qt's offscreen platform: windows live in memory only, so no display
// is needed. The platform gets two screens side by side (LAYER_TESTS_SCREENS, written by the
// build), so that tests can tell on which monitor a form opens.

#include "vcl/Forms.h"

#include <cstdlib>
#include <gtest/gtest.h>

// Each test file adds the design descriptions of its own forms.
void AddLoadTestDesigns();
void AddKeyTestDesigns();
void AddFormTestDesigns();
void AddFormContractDesigns();

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // A death test starts the program afresh rather than forking one that runs Qt.
    GTEST_FLAG_SET(death_test_style, "threadsafe");

    setenv("QT_QPA_PLATFORM", "offscreen:configfile=" LAYER_TESTS_SCREENS, 1);
    Application->Initialize();
    AddLoadTestDesigns();
    AddKeyTestDesigns();
    AddFormTestDesigns();
    AddFormContractDesigns();

    const int result = RUN_ALL_TESTS();

    // The end of the program: every form goes, then the toolkit.
    Application->Terminate();
    Application->Run();
    return result;
}
