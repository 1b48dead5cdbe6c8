// Connections: the handle, the kept connection of each thread and the statements reused on it.

#include "core/database/database.h"

#include "core/database/database_detail.h"
#include "core/database/week_patterns.h"

#include <algorithm>

namespace norvellix {

Connection::Connection(const std::string &path, int flags, int busy_timeout_ms)
    : open_(std::make_shared<db_detail::OpenConnection>(path, flags, busy_timeout_ms))
{
}

Connection::Connection(std::shared_ptr<db_detail::OpenConnection> open)
    : open_(std::move(open))
{
}

SQLite::Database &Connection::database() const
{
    return open_->db;
}

namespace db_detail {

namespace {

// The keepers a thread has a connection with, told when the thread ends.
struct ThreadKeepers {
    std::vector<std::weak_ptr<ConnectionKeeper>> keepers;

    ~ThreadKeepers()
    {
        for (const std::weak_ptr<ConnectionKeeper> &keeper : keepers) {
            if (const std::shared_ptr<ConnectionKeeper> alive = keeper.lock())
                alive->drop();
        }
    }

    void add(const std::shared_ptr<ConnectionKeeper> &keeper)
    {
        std::erase_if(keepers, [](const std::weak_ptr<ConnectionKeeper> &k) { return k.expired(); });
        const bool known = std::any_of(keepers.begin(), keepers.end(),
            [&keeper](const std::weak_ptr<ConnectionKeeper> &k) { return k.lock() == keeper; });
        if (!known)
            keepers.push_back(keeper);
    }
};

thread_local ThreadKeepers thread_keepers;

} // namespace

ReusedStatement::ReusedStatement(const Connection &conn, const char *sql)
{
    OpenConnection &open = conn.open();
    OpenConnection::Prepared &prepared = open.statements[sql];
    if (prepared.in_use) {
        own_ = std::make_unique<SQLite::Statement>(open.db, sql);
        statement_ = own_.get();
        return;
    }
    if (!prepared.statement)
        prepared.statement = std::make_unique<SQLite::Statement>(open.db, sql);
    statement_ = prepared.statement.get();
    statement_->tryReset();
    statement_->clearBindings();
    prepared.in_use = true;
    prepared_ = &prepared;
}

ReusedStatement::~ReusedStatement()
{
    if (!prepared_)
        return;
    statement_->tryReset();
    prepared_->in_use = false;
}

ConnectionKeeper::ConnectionKeeper()
    : hour_cache_(std::make_unique<patterns_detail::HourCache>())
    , known_app_groups_(std::make_unique<patterns_detail::KnownAppGroups>())
{
}

ConnectionKeeper::~ConnectionKeeper() = default;

std::shared_ptr<OpenConnection> ConnectionKeeper::find() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = kept_.find(std::this_thread::get_id());
    return found == kept_.end() ? nullptr : found->second;
}

void ConnectionKeeper::keep(std::shared_ptr<OpenConnection> open)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        kept_[std::this_thread::get_id()] = std::move(open);
    }
    thread_keepers.add(shared_from_this());
}

void ConnectionKeeper::drop()
{
    std::shared_ptr<OpenConnection> closing; // closed outside the lock
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = kept_.find(std::this_thread::get_id());
    if (found == kept_.end())
        return;
    closing = std::move(found->second);
    kept_.erase(found);
}

void ConnectionKeeper::close_all()
{
    std::unordered_map<std::thread::id, std::shared_ptr<OpenConnection>> closing;
    std::lock_guard<std::mutex> lock(mutex_);
    closing.swap(kept_);
}

} // namespace db_detail

} // namespace norvellix
