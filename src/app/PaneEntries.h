#pragma once

#include "common/Colours.h"
#include "reception/ReceptionPipeline.h"

#include <QString>

namespace telmora {

class MainView;

// Appends text in a colour at the end of the output pane.
void AppendColoredText(MainView& view, const QString& text, Bgr colour);

// The window's view of reception: each chunk as an entry in the output pane (in full or
// as one line, greyed or green when the visibility filter held it back), its AX.25
// addresses and the counter labels. Entries that a pane which fell behind cannot take are
// left out and counted; the pane says how many once it can show entries again.
class PaneEntries final : public ReceptionSubscriber {
public:
    explicit PaneEntries(MainView& view) : view_(view) {}

    void OnChunk(const ChunkEvent& chunk) override;

    // "N chunks not shown (recorded and counted)" once the pane has caught up.
    void ShowChunksNotShown();
    // Entries left out since start, told or not.
    std::int64_t NotShownTotal() const { return notShownTotal_; }

private:
    MainView& view_;
    std::int64_t notShown_ = 0;
    std::int64_t notShownTotal_ = 0;
};

} // namespace telmora
