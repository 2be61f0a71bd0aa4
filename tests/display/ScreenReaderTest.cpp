// What a screen reader finds of the instruction window through AT-SPI, as Orca finds it: the
// desktop session's accessibility bus running and a screen reader's word that it listens, before
// the program starts; the tree read from the bus by our reader (atspi-tree), never from the
// program's output.

#include "Session.h"

#include <nlohmann/json.hpp>
#include <sstream>

namespace display {
namespace {

    using nlohmann::json;

    class ScreenReader : public Session {
    protected:
        void SetUp() override
        {
            XServerOptions options = Desktop();
            options.sessionBus = true;
            ASSERT_NO_FATAL_FAILURE(StartServer(options));
            // As a desktop session starts it: the launcher makes the accessibility bus and
            // writes its address on the root window.
            launcher_ = Server().Spawn({ AT_SPI_BUS_LAUNCHER, "--launch-immediately" });
            ASSERT_TRUE(WaitUntil([&] {
                return X().TextProperty(X().Root(), "AT_SPI_BUS").has_value()
                    || !launcher_->Running();
            }) && launcher_->Running())
                << "the accessibility bus did not start: " << launcher_->Ending() << "\n"
                << launcher_->Output();
            // What Orca says as it starts; the toolkit looks for it as the program starts.
            auto enable = Server().Spawn({ "dbus-send", "--session", "--print-reply",
                "--dest=org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
                "string:org.a11y.Status", "string:ScreenReaderEnabled", "variant:boolean:true" });
            ASSERT_EQ(enable->WaitExit(), 0) << "ScreenReaderEnabled: " << enable->Output();
            ASSERT_NO_FATAL_FAILURE(StartProgram());
        }

        // The program's application as the reader finds it on the bus, once it has a dialog
        // (the tree grows as the toolkit registers it); null if it never does.
        json Tree()
        {
            json tree;
            std::string last;
            const bool found = WaitUntil(
                [&] {
                    auto reader = Server().Spawn({ ATSPI_TREE, std::to_string(App().Pid()) });
                    const auto status = reader->WaitExit();
                    last = reader->Output();
                    if (status != 0)
                        return false;
                    tree = json::parse(last, nullptr, false);
                    return !tree.is_discarded() && !Find(tree, "dialog").empty();
                },
                kShowTimeout, 200ms);
            EXPECT_TRUE(found) << "no dialog of the program on the accessibility bus; the "
                                  "reader's last answer:\n"
                               << last;
            return found ? tree : json();
        }

        // The objects of a role among node's children, in their order.
        static std::vector<json> Find(const json& node, const std::string& role)
        {
            std::vector<json> found;
            for (const json& child : node.value("children", json::array()))
                if (child.value("role", "") == role)
                    found.push_back(child);
            return found;
        }

    private:
        std::unique_ptr<Process> launcher_;
    };

    TEST_F(ScreenReader, FindsTheProgramByItsTitleAndTheInstructionWindowAsADialogThatReadsItsText)
    {
        const json app = Tree();
        ASSERT_FALSE(app.is_null());
        EXPECT_FALSE(app.contains("error")) << app.dump(2);
        EXPECT_EQ(app.value("role", ""), "application");
        EXPECT_EQ(app.value("name", ""), kTitle);

        const std::vector<json> dialogs = Find(app, "dialog");
        ASSERT_EQ(dialogs.size(), 1u) << app.dump(2);
        const json& dialog = dialogs.front();
        // Its name is its caption, which stays empty, as its title bar does.
        EXPECT_EQ(dialog.value("name", "(none)"), "");
        EXPECT_EQ(dialog.value("description", ""), kInstructionText);

        const std::vector<json> buttons = Find(dialog, "push button");
        ASSERT_EQ(buttons.size(), 1u) << dialog.dump(2);
        EXPECT_EQ(buttons.front().value("name", ""), "Продолжить");
        const std::vector<json> labels = Find(dialog, "label");
        ASSERT_EQ(labels.size(), 1u) << dialog.dump(2);
        EXPECT_EQ(labels.front().value("name", ""), kInstructionText);
        EXPECT_EQ(dialog["children"].size(), 2u) << dialog.dump(2);

        // What the window manager shows is as without a screen reader.
        EXPECT_EQ(X().TextProperty(Instruction(), "_NET_WM_NAME").value_or(""), "");
        EXPECT_EQ(X().TextProperty(Instruction(), "_NET_WM_ICON_NAME").value_or(""), kTitle);

        // And the program goes on and ends as it does without one.
        ASSERT_NE(Continue(ContinueBy::Space), 0u);
        X().PressKey("Escape");
        EXPECT_TRUE(EndsCleanly());
    }

} // namespace
} // namespace display
