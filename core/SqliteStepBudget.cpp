#include "core/SqliteStepBudget.h"

#include "core/CNumbers.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>

namespace MapCore {

namespace {

// The handler is called this often at most: rarely enough to cost nothing, often enough
// that a statement stops within a few milliseconds of its bound. A power of two, so that
// SQLite's 32-bit count of a statement's steps, which sets when the handler is called,
// wraps at a call.
constexpr uint64_t kLongestInterval = uint64_t(1) << 20;

std::string shownSize(uint64_t bytes)
{
    constexpr uint64_t kKiB = 1024;
    constexpr uint64_t kMiB = kKiB * kKiB;
    if (bytes < kMiB) {
        return CNumbers::groupedDigits((bytes + kKiB - 1) / kKiB) + " KiB";
    }
    return CNumbers::groupedDigits((bytes + kMiB / 2) / kMiB) + " MiB";
}

} // namespace

SqliteStepBudget::SqliteStepBudget(sqlite3* db, uint64_t baseSteps, uint64_t stepsPerFileByte)
    : m_db(db), m_baseSteps(baseSteps), m_stepsPerFileByte(stepsPerFileByte)
{
    setFileBytes(0);
}

void SqliteStepBudget::setFileBytes(uint64_t bytes)
{
    m_fileBytes = bytes;
    constexpr uint64_t kMost = std::numeric_limits<uint64_t>::max();
    const uint64_t perFile =
        m_stepsPerFileByte != 0 && bytes > kMost / m_stepsPerFileByte ? kMost : bytes * m_stepsPerFileByte;
    m_steps = std::max<uint64_t>(1, perFile > kMost - m_baseSteps ? kMost : m_baseSteps + perFile);
    m_interval = static_cast<int>(std::min(m_steps, kLongestInterval));
    sqlite3_progress_handler(m_db, m_interval, &SqliteStepBudget::onProgress, this);
}

std::string SqliteStepBudget::message() const
{
    std::string text = "more than " + CNumbers::groupedDigits(m_steps) + " steps, the most one statement may take";
    if (m_fileBytes > 0) {
        text += " in a file of " + shownSize(m_fileBytes);
    }
    return text;
}

int SqliteStepBudget::onProgress(void* budget)
{
    auto* self = static_cast<SqliteStepBudget*>(budget);
    uint64_t& run = self->m_current ? *self->m_current : self->m_unaccounted;
    run += static_cast<uint64_t>(self->m_interval);
    return self->stopped(run) ? 1 : 0;
}

SqliteStepBudget::Run::Run(SqliteStepBudget* budget, uint64_t& steps)
    : m_budget(budget), m_previous(budget ? budget->m_current : nullptr)
{
    if (m_budget) {
        m_budget->m_current = &steps;
    }
}

SqliteStepBudget::Run::~Run()
{
    if (m_budget) {
        m_budget->m_current = m_previous;
    }
}

} // namespace MapCore
