// The links and address texts a browser hands over can be hundreds of megabytes. What the
// dialog builds from them (the lines of the list and the address index the first pass searches)
// must stay within a small multiple of the text. This binary counts every byte it allocates, so
// the bound is measured as heap size, not as time.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "collector/address_index.h"
#include "platform/string_list.h"

namespace {
std::atomic<size_t> live{0};
std::atomic<size_t> peak{0};

void* Counted(size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  size_t now = live += malloc_usable_size(p);
  for (size_t seen = peak; now > seen && !peak.compare_exchange_weak(seen, now);) {
  }
  return p;
}
void Uncounted(void* p) {
  if (p == nullptr) return;
  live -= malloc_usable_size(p);
  std::free(p);
}
}  // namespace

void* operator new(size_t size) { return Counted(size); }
void* operator new[](size_t size) { return Counted(size); }
void operator delete(void* p) noexcept { Uncounted(p); }
void operator delete[](void* p) noexcept { Uncounted(p); }
void operator delete(void* p, size_t) noexcept { Uncounted(p); }
void operator delete[](void* p, size_t) noexcept { Uncounted(p); }

namespace scoop::collector {
using namespace scoop::platform;
namespace {

TEST(AddressMemoryTest, ListsAndIndexStayWithinASmallMultipleOfTheText) {
  struct Case {
    const char* name;
    std::string line;  // %d becomes the line number
  };
  const Case cases[] = {
      {"links of one site", "http://photos.example.org/gallery/%d/picture.html"},
      {"short addresses", "http://a.example/%d"},
      {"long addresses",
       "https://cdn.example.net/assets/images/2026/12/articles/%d/"
       "header-large-with-a-long-descriptive-name.jpeg?size=1200x800"},
  };
  constexpr size_t kTextSize = 24 << 20;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    text.reserve(kTextSize + 256);
    std::string line = c.line;
    size_t mark = line.find("%d");
    for (int i = 0; text.size() < kTextSize; ++i) {
      text.append(line, 0, mark).append(std::to_string(i)).append(line, mark + 2).append("\r\n");
    }
    size_t before = live;
    peak = before;
    {
      StringList list;
      list.SetText(text);
      AddressIndex index(list);
      EXPECT_EQ(index.FirstEndingWith(list[list.Count() - 1]), list.Count() - 1);
    }
    double ratio = static_cast<double>(peak - before) / static_cast<double>(text.size());
    std::printf("%s: peak %.2f times the text\n", c.name, ratio);
    EXPECT_LT(ratio, 5.0);
  }
}

}  // namespace
}  // namespace scoop::collector
