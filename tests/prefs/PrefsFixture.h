#pragma once
// A preferences window over the real pane bundles and a scratch store.

#include "Zaro/app/preferences/PaneControls.h"
#include "Zaro/app/preferences/PreferencesWindow.h"
#include "Zaro/gui/settings/ZaroPreferences.h"
#include "tests/support/TestSupport.h"

#include <QtWidgets/QCheckBox>

#include <functional>
#include <memory>

namespace prefstest {

inline QString id(const char* suffix)
{
    return PreferencesPanel::kVendorPrefix + QLatin1String(suffix);
}

class PaneTest : public zarotest::ScratchDirTest {
protected:
    void SetUp() override
    {
        ScratchDirTest::SetUp();
        reopen();
    }
    void TearDown() override
    {
        window.reset();
        prefs.reset();
        store.reset();
        ScratchDirTest::TearDown();
    }
    // A new window, settings and store over the same file: a restart.
    void reopen()
    {
        if (store) store->synchronize();
        window.reset();
        prefs.reset();
        store.reset();
        store = std::make_unique<platform::UserDefaults>(path(QStringLiteral("Defaults.conf")));
        prefs = std::make_unique<ZaroPreferences>(*store);
        window = std::make_unique<prefwindow::PreferencesWindow>(*prefs);
        window->setPaneFolders({QStringLiteral(PREFS_PANES_DIR)});
        window->loadPanes();
    }
    // Shows the pane (willSelect).
    void show(const QString& pane) { ASSERT_TRUE(window->orderFront(pane)) << pane.toStdString(); }
    // Leaves the shown pane for another one (willUnselect).
    void leave()
    {
        const QString other = window->selectedIdentifier() == id(".media.prefPane")
                                  ? id(".labels.prefPane")
                                  : id(".media.prefPane");
        ASSERT_TRUE(window->selectPane(other));
    }
    template <typename T> T* outlet(const QString& pane, const QString& name)
    {
        QWidget* view = window->paneView(pane);
        return view ? view->findChild<T*>(name) : nullptr;
    }

    // Both ways for a check box: the stored value shows, the flipped box is
    // stored when the pane is left, and the value survives a restart.
    template <typename Case> void checkBoolBothWays(const QString& pane, const Case& c)
    {
        for (bool stored : {false, true}) {
            SCOPED_TRACE(stored ? "stored on" : "stored off");
            c.set(*prefs, stored);
            show(pane);
            auto* box = outlet<QCheckBox>(pane, QString::fromLatin1(c.outlet));
            ASSERT_NE(box, nullptr) << c.outlet;
            EXPECT_EQ(box->isChecked(), stored != c.inverted);
            box->setChecked(!box->isChecked());
            leave();
            EXPECT_EQ(c.get(*prefs), !stored);
            reopen();
            EXPECT_EQ(c.get(*prefs), !stored) << "after a restart";
        }
    }

    std::unique_ptr<platform::UserDefaults> store;
    std::unique_ptr<ZaroPreferences> prefs;
    std::unique_ptr<prefwindow::PreferencesWindow> window;
};

// A check box and the setting it shows; inverted: the box shows the opposite.
struct BoolCase {
    const char* outlet;
    std::function<bool(ZaroPreferences&)> get;
    std::function<void(ZaroPreferences&, bool)> set;
    bool inverted = false;
};

inline void PrintTo(const BoolCase& c, std::ostream* os)
{
    *os << c.outlet;
}

} // namespace prefstest
