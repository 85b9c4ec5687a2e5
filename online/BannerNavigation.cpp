// The banner panes are told their pages once, the upper one first; the
// dialog does not wait for them to load.

#include "app/TapdeckDlg.h"

void CTapdeckDlg::navigateBanners() {
    const QVariant upper(m_options.webHost.banner1Url);
    m_banner1.Navigate2(&upper, nullptr, nullptr, nullptr, nullptr);
    const QVariant lower(m_options.webHost.banner2Url);
    m_banner2.Navigate2(&lower, nullptr, nullptr, nullptr, nullptr);
}
