#pragma once

#include "LoadedMap.h"
#include "ProblemList.h"

#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class MapViewWidget;
class QButtonGroup;
class QLabel;
class QPushButton;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

// The "Map" window: the picture of a map (top, front or side) with the
// leak and the problems' places drawn on it, beside the list of the
// problems of its last build, grouped and counted. Choosing a problem with
// a place centres the picture on it and highlights it (a problem of several
// places, all of them, each a row of its own below it); a click in the picture names the
// brush or entity under the pointer. Fit frames the map, Export PNG writes
// the picture to a file. Not modal.
class frmMapView : public QWidget {
    Q_OBJECT

public:
    explicit frmMapView(QWidget* owner = nullptr);
    ~frmMapView() override;

    void SetMap(std::shared_ptr<const mapview::LoadedMap> map);
    // Shows the problems and the leak; nothing happens when the list's
    // revision is the one shown. A leak that comes while the user hasn't
    // moved the picture is framed.
    void SetProblems(const mapview::ProblemList& problems);
    // A line over the list that says where its problems come from (the
    // build of a time past, a list that can't be read); empty hides it.
    void SetProblemsNote(const QString& note);

    // A window for a map file on its own: read and checked now, with the
    // leak trail beside it when the map hasn't changed since.
    static frmMapView* OpenFile(const std::string& path, QWidget* owner);

    // Columns of lstProblems.
    enum Column { ColProblem, ColCount, ColStage, ColPlace, ColumnCount };

    // Controls, named as the window names them.
    QLabel* lblMap = nullptr;
    QPushButton* optTop = nullptr;
    QPushButton* optFront = nullptr;
    QPushButton* optSide = nullptr;
    QPushButton* cmdFit = nullptr;
    QPushButton* cmdExport = nullptr;
    QLabel* lblGrid = nullptr;
    QSplitter* splMap = nullptr;
    MapViewWidget* picMap = nullptr;
    QLabel* lblProblems = nullptr;
    QLabel* lblProblemsFrom = nullptr;
    QTreeWidget* lstProblems = nullptr;
    QLabel* lblPicked = nullptr;
    QPushButton* cmdClose = nullptr;

private:
    void CreateControls();
    void ShowItem(QTreeWidgetItem* item);
    void ExportPicture();
    void RefreshGrid();
    // A place in words, with the map file's line when it is known (not 0).
    QString PlaceText(const mapview::Place& place, int line) const;

    std::shared_ptr<const mapview::LoadedMap> m_map;
    QButtonGroup* m_views = nullptr;
    // The places of each list row that has some; rows hold an index into it.
    std::vector<std::vector<mapview::Place>> m_rowPlaces;
    std::uint64_t m_revision = 0;
    bool m_problemsShown = false;
    bool m_leakShown = false;
};
