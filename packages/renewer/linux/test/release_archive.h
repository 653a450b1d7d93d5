#pragma once

#include <QByteArray>
#include <QString>

#include <botan/ed25519.h>

#include <string>
#include <vector>

namespace kuvra::renewer::test {

// One entry of a tar archive made for a test, whatever it holds: the unpacking is what is
// tested, so nothing here refuses anything.
struct ArchiveEntry {
    enum class Kind { File, Folder, Symlink, Hardlink, Device };
    std::string path;
    Kind kind = Kind::File;
    QByteArray content; // a file's bytes, or a link's target
    int mode = 0644;
};

// A gzip-compressed pax archive of the entries, in their order.
QByteArray makeArchive(const std::vector<ArchiveEntry> &entries);

// What a release holds at least: an executable bin/kuvra-work.
std::vector<ArchiveEntry> releaseEntries(const QByteArray &programText = "#!/bin/sh\necho release\n");

// A throw-away release key.
class TestReleaseKey {
public:
    TestReleaseKey();
    QByteArray publicKey() const;
    QString publicKeyBase64() const;
    // The signature over data, as the feed carries it: standard base64.
    QString sign(const QByteArray &data) const;

private:
    Botan::Ed25519_PrivateKey key_;
};

} // namespace kuvra::renewer::test
