#pragma once

#include <QByteArray>
#include <QString>

namespace kuvra::renewer {

// The folder a copy of the program installs itself in:
//   <root>/releases/<name>/bin/kuvra-work   each release, unpacked whole
//   <root>/current -> releases/<name>       the release that starts
// A copy elsewhere (a package manager's, a build tree) has no install root and is never updated.
class InstallRoot {
public:
    // The root of the running program, given its real path. Throws UpdaterUnavailable when the
    // program is not a release's bin/kuvra-work, "current" does not link to that release, or the
    // root or its releases folder cannot be written.
    static InstallRoot find(const QString &programPath);

    const QString &path() const { return path_; }
    QString releasesPath() const { return path_ + QStringLiteral("/releases"); }
    // The program of whichever release "current" links to.
    QString currentProgram() const { return path_ + QStringLiteral("/current/bin/kuvra-work"); }

    // What "current" holds, as written in the link.
    QByteArray currentTarget() const;
    // Makes "current" hold target in one step: a new link renamed over the old one. Throws
    // StateError when that fails, and "current" is then as it was.
    void pointCurrentAt(const QByteArray &target) const;

    // Removes what a run stopped by a crash left behind: downloads, staging folders, new links.
    void removeLeftovers() const;

private:
    explicit InstallRoot(QString path) : path_(std::move(path)) {}

    QString path_;
};

} // namespace kuvra::renewer
