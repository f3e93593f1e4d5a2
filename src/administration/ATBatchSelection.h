#pragma once
#include "administration/ATStatusMode.h"

// The ticks of the batch chooser over the screen's own records: a record's
// `selected` is its tick, and the chosen list holds exactly the ticked
// records, each once, in the order they were chosen.
class ATBatchSelection
{
public:
    // Opening the chooser clears every tick.
    explicit ATBatchSelection(const ATStatusModeList &records);

    const ATStatusModeList &records() const { return m_records; }
    const ATStatusModeList &chosen() const { return m_chosen; }
    // Whether the last press of the select-all button selected everything
    // (its label then reads "反选", else "全选").
    bool allSelected() const { return m_allSelected; }

    // A tap on a row: ticks or unticks that record.
    void toggle(int row);
    // The select-all button: ticks every record (chosen in list order), or,
    // when it had done so, inverts every tick (the newly ticked ones chosen
    // in list order).
    void pressAll();

private:
    ATStatusModeList m_records;
    ATStatusModeList m_chosen;
    bool m_allSelected = false;
};
