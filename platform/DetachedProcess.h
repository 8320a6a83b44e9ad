#pragma once
// A program started to live on by itself, holding nothing of its starter's.
#include <QString>
#include <QStringList>

// Starts program with args in a session of its own, not as our child (no one
// waits for it), in "/", with standard input and output on /dev/null, standard
// error appended to logPath (/dev/null when empty or when it cannot be opened),
// no signal held back and no descriptor of ours but keepFd (above 2; its
// number unchanged). So a caller reading our output sees its end when we end, and a
// closed terminal leaves the program running. False with *error when it could
// not be started.
[[nodiscard]] bool StartDetached(const QString& program, const QStringList& args, int keepFd,
                                 const QString& logPath, QString* error);
