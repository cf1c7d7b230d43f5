// Calling a cdecl function whose parameter list is known only at run time. On
// 32-bit x86 a cdecl call pushes its arguments as consecutive stack words, which is
// exactly how a structure of N words passed by value travels; integers and
// pointers come back in EAX, doubles in the floating-point return register.
#include <stdexcept>

#include "host/host.h"

namespace subhost {
namespace {

template <std::size_t N>
struct Words {
    uint32_t w[N];
};

template <std::size_t N>
uint32_t call(void* function, const std::vector<uint32_t>& words, bool returnsDouble, double* real) {
    Words<N> block;
    for (std::size_t i = 0; i < N; ++i) block.w[i] = words[i];
    if (returnsDouble) {
        *real = reinterpret_cast<double (*)(Words<N>)>(function)(block);
        return 0;
    }
    return reinterpret_cast<uint32_t (*)(Words<N>)>(function)(block);
}

template <std::size_t... I>
uint32_t dispatch(std::size_t n, void* function, const std::vector<uint32_t>& words, bool returnsDouble, double* real,
                  std::index_sequence<I...>) {
    uint32_t result = 0;
    bool done = ((n == I + 1 ? (result = call<I + 1>(function, words, returnsDouble, real), true) : false) || ...);
    if (!done) throw std::invalid_argument("too many argument words");
    return result;
}

}  // namespace

uint32_t invokeWords(void* function, const std::vector<uint32_t>& words, bool returnsDouble, double* real) {
    if (!function) throw std::invalid_argument("no function to call");
    if (words.empty()) {
        if (returnsDouble) {
            *real = reinterpret_cast<double (*)()>(function)();
            return 0;
        }
        return reinterpret_cast<uint32_t (*)()>(function)();
    }
    return dispatch(words.size(), function, words, returnsDouble, real, std::make_index_sequence<16>{});
}

}  // namespace subhost
