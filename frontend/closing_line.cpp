#include "frontend/closing_line.h"

#include <algorithm>
#include <utility>

#include "sdk/src/common/util/natural_compare.h"
#include "ui/widgets/label_markup.h"
#include "ui/widgets/plain_text_wrap.h"

namespace qm {
namespace {

constexpr wchar_t kEllipsis[] = L"\u2026";
constexpr float kNameShareOfLine = 1.0f / 3.0f;
constexpr float kNameShareShrink = 0.75f;
constexpr float kSmallestNameShare = 1.0f / 24.0f;

// `shown[i]` names of sentence i, then how many of its names are left out.
std::wstring compose(const std::vector<ClosingLine::Sentence>& sentences,
                     const std::vector<std::vector<std::wstring>>& names,
                     const std::vector<std::size_t>& shown) {
    std::wstring text;
    for (std::size_t i = 0; i < sentences.size(); ++i) {
        if (!text.empty())
            text += L" ";
        text += sentences[i].lead;
        for (std::size_t k = 0; k < shown[i]; ++k)
            text += (k == 0 ? L"" : L", ") + names[i][k];
        if (const std::size_t more = names[i].size() - shown[i]; more > 0)
            text += L" and " + std::to_wstring(more) + L" more";
        text += L".";
    }
    return text;
}

}  // namespace

ClosingLine::ClosingLine(std::wstring plain) : plain_(std::move(plain)) {}

ClosingLine::ClosingLine(std::vector<Sentence> sentences) : sentences_(std::move(sentences)) {}

std::wstring ClosingLine::text() const {
    if (sentences_.empty())
        return plain_;
    std::vector<std::vector<std::wstring>> names;
    std::vector<std::size_t> shown;
    for (const Sentence& sentence : sentences_) {
        names.push_back(sentence.names);
        shown.push_back(sentence.names.size());
    }
    return compose(sentences_, names, shown);
}

std::wstring ClosingLine::fitted(PlainTextWrap& wrap, float available, int maxLines) const {
    if (sentences_.empty() || available <= 0)
        return text();
    const float ellipsis = wrap.advance(kEllipsis);
    // Each sentence's names on one line each, none longer than `longest`.
    const auto cutTo = [&](float longest) {
        std::vector<std::vector<std::wstring>> names;
        for (const Sentence& sentence : sentences_) {
            std::vector<std::wstring>& cut = names.emplace_back();
            for (const std::wstring& written : sentence.names) {
                std::wstring name = oneLineText(written);
                if (wrap.advance(name) > longest) {
                    name.resize(wrap.fit(name.data(), name.size(), std::max(0.0f, longest - ellipsis)));
                    name += kEllipsis;
                }
                cut.push_back(std::move(name));
            }
        }
        return names;
    };
    std::vector<std::size_t> shown;
    for (const Sentence& sentence : sentences_)
        shown.push_back(std::min<std::size_t>(1, sentence.names.size()));
    std::vector<std::vector<std::wstring>> names;
    const auto fits = [&] {
        return wrap.lineCount(compose(sentences_, names, shown), available) <= maxLines;
    };
    // A name without a space that does not fit at the end of a line takes the next one whole: the
    // first names of several sentences are cut shorter until they keep to the lines.
    for (float share = kNameShareOfLine;; share *= kNameShareShrink) {
        names = cutTo(available * share);
        if (fits() || share < kSmallestNameShare)
            break;
    }
    // One more name at a time, in the order they are named, until the next would not fit.
    for (std::size_t i = 0; i < names.size(); ++i) {
        while (shown[i] < names[i].size()) {
            ++shown[i];
            if (!fits()) {
                --shown[i];
                return compose(sentences_, names, shown);
            }
        }
    }
    return compose(sentences_, names, shown);
}

std::vector<std::wstring> ClosingLine::inListOrder(std::vector<std::wstring> names) {
    std::sort(names.begin(), names.end(),
              [](const std::wstring& a, const std::wstring& b) { return naturalCompare(a, b) < 0; });
    return names;
}

}  // namespace qm
