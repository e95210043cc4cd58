/*
 * Switches alternating row colours on and off across a set of item views. One function-local
 * Switch holds the current setting and the views that have registered; whether a view wants
 * stripes is kept on the view itself as a dynamic property. A change of the preference ends in
 * setUsesStripes, which goes through the registered views again.
 */
#include "Zaro/browser/StripedViews.h"

#include "Zaro/gui/settings/ZaroPreferences.h"

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractItemView>

namespace {

const char* const kWantsStripes = "_zaroStripes";

struct Switch {
    bool uses = false;
    bool read = false;
    QList<QPointer<QAbstractItemView>> views;
};

Switch& shared()
{
    static Switch s;
    if (!s.read) {
        s.read = true;
        ZaroPreferences& preferences = ZaroPreferences::standardPreferences();
        s.uses = preferences.usesStripes();
        QObject::connect(&preferences, &ZaroPreferences::stripesDidChange, &preferences,
                         [](bool uses) { StripedViews::setUsesStripes(uses); });
    }
    return s;
}

void apply(QAbstractItemView* view, bool uses)
{
    view->setAlternatingRowColors(uses && view->property(kWantsStripes).toBool());
}

} // namespace

namespace StripedViews {

bool usesStripes()
{
    return shared().uses;
}

void setUsesStripes(bool uses)
{
    Switch& s = shared();
    s.uses = uses;
    // The pointers of destroyed views have become null. They go first because apply dereferences
    // each view it gets.
    s.views.removeAll(nullptr);
    for (const QPointer<QAbstractItemView>& view : std::as_const(s.views))
        apply(view, uses);
}

void setStripesEnabled(QAbstractItemView* view, bool enabled)
{
    if (!view) return;
    Switch& s = shared();
    view->setProperty(kWantsStripes, enabled);
    if (!s.views.contains(view)) s.views << view;
    apply(view, s.uses);
}

bool stripesEnabled(const QAbstractItemView* view)
{
    return view && view->property(kWantsStripes).toBool();
}

} // namespace StripedViews
