#pragma once

#include <QList>
#include <QString>

namespace tarnwick {

class FTTableViewCell;

// One section of a grouped table: its rows, in order, and the texts above and below them
// (empty for none). The rows belong to the table that shows the section.
struct FTTableViewSection {
    QList<FTTableViewCell*> cells;
    QString header;
    QString footer;
};

}  // namespace tarnwick
