#pragma once
// Striped rows of the program's lists and tables ("StripesPref"). Each view
// says whether it stripes (a side list never does); the setting switches
// every such view at once, following the settings layer's stripesDidChange.

class QAbstractItemView;

namespace StripedViews {

// The setting: read on first use, then kept in step with its changes.
bool usesStripes();
// Every view that stripes switches at once.
void setUsesStripes(bool uses);
// The view stripes while the setting is on.
void setStripesEnabled(QAbstractItemView* view, bool enabled);
bool stripesEnabled(const QAbstractItemView* view);

} // namespace StripedViews
