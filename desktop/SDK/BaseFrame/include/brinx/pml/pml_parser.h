#pragma once
// The pml reader: a lexer over a stream or a zero-terminated text, and a parser that builds the tree in
// the target unit. One template over the character type; wide input builds the same 8-bit tree.
//
// Lexical rules: white space before a token is skipped and after it removed; ":" ends a token before a
// type, "(" before a value, ")" at the end of a value; "(*" opens a comment (comments nest) that is
// dropped with the white space after it; "^" takes the next character as it is; a text in apostrophes or
// double quotation marks keeps its quotes and holds special characters as plain ones, and adjacent
// quoted strings join into one.
#include <istream>
#include <string>

#include "brinx/base/base_func.h"
#include "brinx/base/base_memleak.h"
#include "brinx/base/base_type_string.h"
#include "brinx/pml/ntv_unit.h"
#include "brinx/pml/pml_base.h"
#include "brinx/pml/pml_util.h"

namespace brinx {
namespace pml {

// A stream source; the end of input is the end of the stream.
template <class C>
class pmlLexerIstream {
public:
    using char_type = C;
    using traits = typename std::basic_istream<C>::traits_type;

    explicit pmlLexerIstream(std::basic_istream<C>& in) : in_(in) {}
    bool get(C& c) { return static_cast<bool>(in_.get(c)); }
    bool peek(C& c) {
        const auto ch = in_.peek();
        if (traits::eq_int_type(ch, traits::eof())) return false;
        c = traits::to_char_type(ch);
        return true;
    }
    // End of file, as opposed to another stream error.
    bool atEnd() const { return in_.eof(); }
    // Skips white space and delivers the next character; false at the end of input.
    bool __skip_blank(C& c) {
        while (get(c)) {
            if (!CharIsSpace(c)) return true;
        }
        return false;
    }

private:
    std::basic_istream<C>& in_;
};

// A caller's pointer into zero-terminated text, advanced over what is read.
template <class C>
class pmlLexerLpctstr {
public:
    using char_type = C;

    explicit pmlLexerLpctstr(const C*& p) : p_(p) {}
    bool get(C& c) {
        if (p_ == nullptr || *p_ == C(0)) return false;
        c = *p_++;
        return true;
    }
    bool peek(C& c) {
        if (p_ == nullptr || *p_ == C(0)) return false;
        c = *p_;
        return true;
    }
    bool atEnd() const { return p_ == nullptr || *p_ == C(0); }
    bool __skip_blank(C& c) {
        while (get(c)) {
            if (!CharIsSpace(c)) return true;
        }
        return false;
    }

private:
    const C*& p_;
};

template <class Source>
class pmlLexer {
public:
    using C = typename Source::char_type;
    using K = Const<C>;

    explicit pmlLexer(Source& src) : src_(src) {}
    bool atEnd() const { return src_.atEnd(); }

    // Reads one token and how it ended. False when the input ends before ":", "(" or ")"; the characters
    // read so far stay in token.
    bool getToken(std::basic_string<C>& token, TokenFlag& flag) {
        token.clear();
        C c;
        if (!src_.__skip_blank(c)) return false;
        for (;;) {
            if (c == K::TYPE_IDENTITY_CHAR) return finish(token, flag, TOKEN_TYPE);
            if (c == K::RIGHT_TAG_CHAR) return finish(token, flag, TOKEN_END);
            if (c == K::LEFT_TAG_CHAR) {
                C next;
                if (!src_.peek(next)) return false;
                if (next != K::COMMENT_CHAR) return finish(token, flag, TOKEN_VALUE);
                src_.get(next);
                if (!skipComment() || !src_.__skip_blank(c)) return false;
                continue;
            }
            if (c == K::STR_TAG1_CHAR || c == K::STR_TAG2_CHAR) {
                if (!quoted(token, c, c)) return false;
                continue;
            }
            if (c == K::ESCAPE_CHAR && !src_.get(c)) return false;
            token += c;
            if (!src_.get(c)) return false;
        }
    }

private:
    static bool finish(std::basic_string<C>& token, TokenFlag& flag, TokenFlag how) {
        StrTrimRight(token);
        flag = how;
        return true;
    }

    // After "(*": examines pairs of characters until the first level closes.
    bool skipComment() {
        unsigned level = 1;
        C first;
        if (!src_.get(first)) return false;
        for (;;) {
            C second;
            if (!src_.get(second)) return false;
            if (first == K::COMMENT_CHAR && second == K::RIGHT_TAG_CHAR) {
                if (--level == 0) return true;
                if (!src_.get(first)) return false;
            } else if (first == K::LEFT_TAG_CHAR && second == K::COMMENT_CHAR) {
                ++level;
                if (!src_.get(first)) return false;
            } else {
                first = second;
            }
        }
    }

    // Characters up to the closing quote q, "^" taking the next one as it is.
    bool quotedBody(std::basic_string<C>& token, C q) {
        C c;
        for (;;) {
            if (!src_.get(c)) return false;
            if (c == K::ESCAPE_CHAR) {
                if (!src_.get(c)) return false;
                token += c;
            } else if (c == q) {
                return true;
            } else {
                token += c;
            }
        }
    }

    // A quoted string opened by q, joined with the strings right after it; delivers the next character.
    bool quoted(std::basic_string<C>& token, C q, C& next) {
        token += q;
        if (!quotedBody(token, q)) return false;
        token += q;
        for (;;) {
            if (!src_.__skip_blank(next)) return false;
            if (next != K::STR_TAG1_CHAR && next != K::STR_TAG2_CHAR) return true;
            token.pop_back();
            if (!quotedBody(token, next)) return false;
            token += q;
        }
    }

    Source& src_;
};

template <class C>
class pmlParserBase {
public:
    enum State { PASING_NAME = 0, PASING_TYPE = 1, PASING_VALUE = 2 };

    explicit pmlParserBase(ntv::Unit& target) : current_(&target), state_(PASING_NAME), flag_(TOKEN_TYPE) {}

    // Reads one unit (ntvFromPml) or one value (ntvFromValueString) from src into the target.
    template <class Source>
    bool parse(Source& src, bool valueString) {
        current_->clear();
        state_ = valueString ? PASING_VALUE : PASING_NAME;
        depth_ = 0;
        pmlLexer<Source> lexer(src);
        bool ended = false;
        return __doParser(ended, lexer);
    }

    template <class Source>
    bool __doParser(bool& ended, pmlLexer<Source>& lexer) {
        if (++depth_ > kMaxNesting) fail("DecodeException: nesting too deep");
        const bool ok = parseLevel(ended, lexer);
        --depth_;
        return ok;
    }

private:
    // Owns a child until its parent takes it.
    class Held {
    public:
        Held() : p_(nullptr) { renew(); }
        ~Held() { drop(); }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        ntv::Unit* get() const { return p_; }
        ntv::Unit* release() {
            ntv::Unit* p = p_;
            p_ = nullptr;
            return p;
        }
        void drop() {
            destroy_pop_maybe(p_, __FILE__, __LINE__, "__doParser");
            destroy_no_mlc(p_, __FILE__, __LINE__, "__doParser");
        }
        void renew() {
            drop();
            p_ = allocate_push_maybe(allocate_no_mlc<ntv::Unit>(__FILE__, __LINE__, "__doParser"), __FILE__,
                                     __LINE__, "__doParser");
        }

    private:
        ntv::Unit* p_;
    };

    [[noreturn]] static void fail(const char* message) {
        detail::reportThrow(__FILE__, __LINE__, "__doParser", message);
        throw DecodeException(__FILE__, __LINE__, "__doParser", message);
    }

    // Removes one pair of enclosing quotes, as unescapeString does.
    static void unquote(std::basic_string<C>& token) {
        if (!token.empty() && (token[0] == Const<C>::STR_TAG1_CHAR || token[0] == Const<C>::STR_TAG2_CHAR)) {
            trimLeftRight(token, token[0]);
        }
    }

    static String convert(const std::basic_string<C>& token) {
        if constexpr (sizeof(C) == 1) {
            return toAnsi(ansi(istr(token.data(), token.size())));
        } else {
            return toAnsi(wstr(iwstr(token.data(), token.size())));
        }
    }

    template <class Source>
    bool parseLevel(bool& ended, pmlLexer<Source>& lexer) {
        if (state_ == PASING_NAME) {
            if (!lexer.getToken(token_, flag_)) {
                if (!lexer.atEnd()) fail("DecodeException: get pml name token");
                ended = true;
                return true;
            }
            current_->name(convert(token_));
            switch (flag_) {
            case TOKEN_END: ended = true; return true;
            case TOKEN_TYPE: state_ = PASING_TYPE; break;
            case TOKEN_VALUE: state_ = PASING_VALUE; break;
            default: fail("DecodeException: invalid token flag");
            }
        }
        if (state_ == PASING_TYPE) {
            if (!lexer.getToken(token_, flag_)) fail("DecodeException: get type token");
            if (flag_ != TOKEN_VALUE) fail("DecodeException: not found value begin tag, token");
            current_->type(convert(token_));
            state_ = PASING_VALUE;
        }
        if (state_ != PASING_VALUE) fail("DecodeException: passing state should be PasingValue");

        if (!lexer.getToken(token_, flag_) || flag_ == TOKEN_END) {
            StrTrimRight(token_);
            unquote(token_);
            current_->setValue(convert(token_));
            state_ = PASING_NAME;
            return true;
        }

        // A sequence of units: the token names the first child.
        ntv::Unit* const parent = current_;
        Held child;
        parent->value(allocate_push_maybe(allocate_no_mlc<ntv::ListValue>(__FILE__, __LINE__, "__doParser"),
                                          __FILE__, __LINE__, "__doParser"));
        child.get()->name(convert(token_));
        if (flag_ == TOKEN_TYPE) {
            state_ = PASING_TYPE;
        } else if (flag_ == TOKEN_VALUE) {
            state_ = PASING_VALUE;
        } else {
            fail("DecodeException: invalid token flag");
        }
        for (;;) {
            bool childEnded = false;
            current_ = child.get();
            const bool ok = __doParser(childEnded, lexer);
            current_ = parent;
            if (!ok) return false;
            if (!childEnded || !child.get()->name().empty()) {
                try {
                    if (!parent->addChild(child.get())) return false;
                    child.release();
                } catch (const std::exception&) {
                    // A repeated name: the first child of that name wins.
                }
            }
            child.drop();
            if (childEnded) return true;
            child.renew();
        }
    }

    ntv::Unit* current_;
    int state_;
    std::basic_string<C> token_;
    TokenFlag flag_;
    unsigned depth_ = 0;
};

}  // namespace pml
}  // namespace brinx
