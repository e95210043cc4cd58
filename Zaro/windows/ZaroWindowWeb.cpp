// What the window does with its tabs' web views.
#include "Zaro/windows/ZaroWindow.h"

#include "Classes/urls/URL.h"
#include "Classes/urls/URLClassification.h"

void ZaroWindow::webViewSetWebURL(ZaroWebView* view, const QUrl& url)
{
    if (url.isEmpty() || !view || !_navigationBar) return;
    ZaroTab* tab = currentZaroTab();
    // The bar belongs to the current tab, so a page loading in a background tab must not replace
    // the address shown there.
    if (!tab || tab->webView() != view) return;
    // Addresses that cannot be loaded leave the bar as it was.
    if (!varno::isLoadableURL(varno::URLValue::fromQUrl(url))) return;
    _navigationBar->updateLink(url.toString(QUrl::FullyEncoded), QString(), false, QIcon(), tab->progressValue());
}

void ZaroWindow::updateSeeDrawerFromPage()
{
    updateSeeDrawer();
}
