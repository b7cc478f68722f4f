#pragma once

#include <QColor>
#include <QPlainTextEdit>
#include <QTimer>
#include <vector>

namespace telmora {

// The output pane: coloured text always appended at its end, whatever the user has clicked.
// Appends are gathered and laid out together, at most twenty times a second, in one edit;
// the pane keeps the last LineLimit lines (the capture file is the record) and follows the
// newest entry while the view shows the end. When more entries wait than one refresh can
// show, the pane reports itself Behind, so the caller shows a short note instead of them.
class OutputPane : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int LineLimit = 20000;
    static constexpr int TrimBatch = 2000;
    static constexpr int RefreshMs = 50;
    static constexpr int BacklogRuns = 2000;           // pieces waiting for one refresh
    static constexpr qsizetype BacklogChars = 1 << 20; // characters waiting for one refresh

    explicit OutputPane(QWidget* parent);

    void Append(const QString& text, const QColor& colour);
    void Clear();
    // Lays out what waits now (tests and readers of the document call it first).
    void Flush();
    bool Behind() const {
        return static_cast<int>(pending_.size()) >= BacklogRuns || pendingChars_ >= BacklogChars;
    }

private:
    struct Run {
        QString text;
        QColor colour;
    };

    bool ShowsItsEnd() const;
    void Trim();

    std::vector<Run> pending_;
    qsizetype pendingChars_ = 0;
    QTimer refresh_;
    bool follow_ = true;
};

} // namespace telmora
