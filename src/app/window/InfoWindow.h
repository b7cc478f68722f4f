#pragma once

#include <QPointer>
#include <QWidget>

namespace telmora {

// The release date shown in the Info window beside the program's version.
inline constexpr char kReleaseDate[] = "14 November 2020";

// The Info window: name, version, release date and a short notice, all fixed texts. It
// has no owner and blocks nothing; closing it deletes it, so the next showing loads it
// again.
class InfoWindow : public QWidget {
    Q_OBJECT
public:
    explicit InfoWindow(QWidget* parent = nullptr);

    // "Version 0.4    (14 November 2020)"
    static QString VersionLine();
    static QString NoticeText();

private:
    void BuildControls();
    // The window's Load: the two texts that are not part of the layout.
    void Load();
};

// Keeps the one Info window: Show loads it when it is not open and brings it to the
// front when it is.
class InfoWindowHost {
public:
    InfoWindowHost() = default;
    InfoWindowHost(const InfoWindowHost&) = delete;
    InfoWindowHost& operator=(const InfoWindowHost&) = delete;
    // A window still open when the host goes (the program ends) goes with it.
    ~InfoWindowHost();

    void Show();
    InfoWindow* Window() const { return window_; }

private:
    QPointer<InfoWindow> window_;
};

} // namespace telmora
