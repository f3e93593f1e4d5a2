/*
 * Keeps each record's `selected` flag and the chosen list in step. The constructor clears every
 * flag. toggle flips one row and appends or removes it. pressAll either ticks everything or
 * inverts the ticks, then flips the select-all state.
 */
#include "administration/ATBatchSelection.h"

ATBatchSelection::ATBatchSelection(const ATStatusModeList &records) : m_records(records)
{
    for (const auto &record : std::as_const(m_records))
        record->selected = false;
}

void ATBatchSelection::toggle(int row)
{
    if (row < 0 || row >= m_records.size())
        return;
    const auto &record = m_records.at(row);
    record->selected = !record->selected;
    if (record->selected)
        m_chosen.append(record);
    else
        m_chosen.removeAll(record);
}

void ATBatchSelection::pressAll()
{
    // Cleared first so that both branches rebuild the list from the ticks alone, dropping any tap
    // order.
    m_chosen.clear();
    if (!m_allSelected) {
        for (const auto &record : std::as_const(m_records))
            record->selected = true;
        m_chosen = m_records;
    } else {
        for (const auto &record : std::as_const(m_records)) {
            record->selected = !record->selected;
            if (record->selected)
                m_chosen.append(record);
        }
    }
    m_allSelected = !m_allSelected;
}
