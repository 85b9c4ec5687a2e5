#include "online/WebHost.h"

#include "online/WebHostConfig.h"

WebHostAddresses WebHostAddresses::forHost(const QString& base) {
    QString host = base;
    while (host.endsWith(u'/'))
        host.chop(1);
    return {host + QStringLiteral("/version_tapdeck.php"),
            host + QStringLiteral("/banner_select_ar1.php"),
            host + QStringLiteral("/banner_select_ar2.php"), host + QStringLiteral("/")};
}

WebHostAddresses WebHostAddresses::fromBuild() {
    return forHost(QString::fromUtf8(kConfiguredWebHost));
}
