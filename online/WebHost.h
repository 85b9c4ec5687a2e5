#pragma once
// The addresses on the maker's web host: the version endpoint, the two banner
// pages and the page named in the out-of-date warning.

#include <QString>

struct WebHostAddresses {
    QString versionUrl;
    QString banner1Url;
    QString banner2Url;
    QString makerPageUrl;

    // All four on one host, given as "http://host[:port]".
    [[nodiscard]] static WebHostAddresses forHost(const QString& base);
    // The host this build was configured with.
    [[nodiscard]] static WebHostAddresses fromBuild();
};
