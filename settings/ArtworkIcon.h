#pragma once
#include <QIcon>
#include <QString>

// An icon of the program's own artwork, ":/icons/<name>.svg", drawn crisply at
// 16x16 (its design grid) and at 24, 32 and 48 pixels. Null when there is no
// such picture.
QIcon ArtworkIcon(const QString& name);
