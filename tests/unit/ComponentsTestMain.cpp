// The components' tests run on the fake widgetset: no platform, no display, the same on every
// system the program is built for.

#include "vcl/Forms.h"

#include <gtest/gtest.h>

// Each test file adds the design descriptions of its own forms.
void AddComponentsLoadDesigns();
void AddComponentsFormDesigns();
void AddFormContractDesigns();

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // A death test starts the program afresh, as it does for the program's other tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");

    Application->Initialize();
    AddComponentsLoadDesigns();
    AddComponentsFormDesigns();
    AddFormContractDesigns();

    const int result = RUN_ALL_TESTS();

    // The end of the program: every form goes.
    Application->Terminate();
    Application->Run();
    return result;
}
