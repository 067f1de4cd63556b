#pragma once

#include <QHash>
#include <QString>

#include <deque>
#include <memory>
#include <stdexcept>
#include <utility>

namespace qor {

// A failed collection call. The codes are those the forms runtime raises, so
// that a caller that reports one shows the familiar number.
class CollectionError : public std::runtime_error
{
public:
    enum Code { InvalidKey = 5, OutOfRange = 9, DuplicateKey = 457 };
    CollectionError(Code code, const char* what)
        : std::runtime_error(what)
        , m_code(code)
    {
    }
    Code code() const { return m_code; }

private:
    Code m_code;
};

// The forms runtime's ordered collection, which the desktop programs keep
// their lists in: positions count from 1, items stay in the order they were
// added (or inserted before a given item), and an item may carry a text key
// that is unique in the collection. Keys match without regard to letter case,
// as in the runtime. Looking up or removing a missing key, adding a key that
// is already there, or a position outside 1..Count() throws CollectionError.
template <typename T> class Collection
{
    struct Entry {
        QString key;
        T value;
    };
    // Queues are taken from the front one item at a time (the dispatch's
    // events, the log rows): a removal at either end costs the same however
    // many items wait.
    using Store = std::deque<std::shared_ptr<Entry>>;

public:
    Collection() = default;
    Collection(const Collection& other) { *this = other; }
    Collection(Collection&&) noexcept = default;
    Collection& operator=(Collection&&) noexcept = default;
    // A copy holds its own entries: changing one collection never changes
    // the other.
    Collection& operator=(const Collection& other)
    {
        if (this == &other)
            return *this;
        Clear();
        for (const auto& e : other.m_items)
            insertAt(m_items.size(), e->value, e->key);
        return *this;
    }

    int Count() const { return int(m_items.size()); }
    bool isEmpty() const { return m_items.empty(); }

    // Appends the item, with a key when one is given.
    void Add(T item, const QString& key = QString()) { insertAt(m_items.size(), std::move(item), key); }

    // Inserts the item before the one at the 1-based position `before`.
    void AddBefore(T item, int before, const QString& key = QString())
    {
        checkIndex(before);
        insertAt(std::size_t(before - 1), std::move(item), key);
    }

    // Inserts the item before the one with the key `beforeKey`.
    void AddBefore(T item, const QString& beforeKey, const QString& key)
    {
        insertAt(std::size_t(indexOf(beforeKey) - 1), std::move(item), key);
    }

    T& Item(int index)
    {
        checkIndex(index);
        return m_items[std::size_t(index - 1)]->value;
    }
    const T& Item(int index) const
    {
        checkIndex(index);
        return m_items[std::size_t(index - 1)]->value;
    }
    T& Item(const QString& key) { return entry(key).value; }
    const T& Item(const QString& key) const { return entry(key).value; }

    bool Contains(const QString& key) const { return !key.isEmpty() && m_keys.contains(fold(key)); }

    // The key an item was added with (empty when none).
    QString KeyAt(int index) const
    {
        checkIndex(index);
        return m_items[std::size_t(index - 1)]->key;
    }

    // 1-based position of the item with this key.
    int indexOf(const QString& key) const
    {
        const Entry* wanted = &entry(key);
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            if (m_items[i].get() == wanted)
                return int(i + 1);
        }
        throw CollectionError(CollectionError::InvalidKey, "Invalid procedure call or argument");
    }

    void Remove(int index)
    {
        checkIndex(index);
        auto it = m_items.begin() + (index - 1);
        if (!(*it)->key.isEmpty())
            m_keys.remove(fold((*it)->key));
        m_items.erase(it);
    }
    void Remove(const QString& key) { Remove(indexOf(key)); }

    void Clear()
    {
        m_items.clear();
        m_keys.clear();
    }

    // Iteration over the items in collection order.
    class const_iterator
    {
    public:
        explicit const_iterator(typename Store::const_iterator it)
            : m_it(it)
        {
        }
        const T& operator*() const { return (*m_it)->value; }
        const T* operator->() const { return &(*m_it)->value; }
        const_iterator& operator++()
        {
            ++m_it;
            return *this;
        }
        bool operator==(const const_iterator& o) const { return m_it == o.m_it; }
        bool operator!=(const const_iterator& o) const { return m_it != o.m_it; }

    private:
        typename Store::const_iterator m_it;
    };
    const_iterator begin() const { return const_iterator(m_items.cbegin()); }
    const_iterator end() const { return const_iterator(m_items.cend()); }

private:
    static QString fold(const QString& key) { return key.toCaseFolded(); }

    Entry& entry(const QString& key) const
    {
        const auto it = key.isEmpty() ? m_keys.cend() : m_keys.constFind(fold(key));
        if (it == m_keys.cend())
            throw CollectionError(CollectionError::InvalidKey, "Invalid procedure call or argument");
        return *it.value();
    }

    void checkIndex(int index) const
    {
        if (index < 1 || index > Count())
            throw CollectionError(CollectionError::OutOfRange, "Subscript out of range");
    }

    void insertAt(std::size_t pos, T item, const QString& key)
    {
        auto e = std::make_shared<Entry>(Entry { key, std::move(item) });
        if (!key.isEmpty()) {
            const QString folded = fold(key);
            if (m_keys.contains(folded))
                throw CollectionError(
                    CollectionError::DuplicateKey, "This key is already associated with an element of this collection");
            m_keys.insert(folded, e.get());
        }
        m_items.insert(m_items.begin() + std::ptrdiff_t(pos), std::move(e));
    }

    Store m_items;
    QHash<QString, Entry*> m_keys;
};

} // namespace qor
