#pragma once
// brinx::stack: a stack over a double-ended queue whose frames can also be walked, oldest first.
#include <deque>
#include <stack>

namespace brinx {

template <class T>
class stack : public std::stack<T, std::deque<T>> {
public:
    using container_type = std::deque<T>;
    using const_iterator = typename container_type::const_iterator;
    using iterator = typename container_type::iterator;

    // Oldest (bottom) to newest (top).
    const_iterator begin() const { return this->c.begin(); }
    const_iterator end() const { return this->c.end(); }
    iterator begin() { return this->c.begin(); }
    iterator end() { return this->c.end(); }
    const container_type& frames() const { return this->c; }
    container_type& frames() { return this->c; }
};

}  // namespace brinx
