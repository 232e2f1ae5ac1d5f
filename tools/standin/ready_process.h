// SPDX-License-Identifier: MIT
// Starting and stopping the stand-ins that tests and the soak run run as
// children (the reader and time clock simulators, the demo service): each
// prints one line once it serves.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

namespace standin {

// Starts `program` with `arguments` on `process` (its channel mode set by the
// caller) and waits, at most `timeoutMs`, for the first line it prints.
// Returns that line without surrounding blanks. On failure: nullopt, the
// program stopped again and `*error` saying why, with what it wrote to its
// error channel when that channel is not forwarded.
std::optional<QString> StartUntilReadyLine(QProcess& process, const QString& program, const QStringList& arguments,
                                           int timeoutMs, QString* error);

// Asks the program to end, and kills it when it has not ended in 5 s.
void StopProcess(QProcess& process);

}  // namespace standin
