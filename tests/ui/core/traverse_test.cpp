/*
 * Records the calls a traversal makes on a small component tree and compares them, in order, with
 * the expected list. For each component the walk calls test, then pre, then the children, then
 * post, passing a rectangle built from summed positions. Recorder logs every call and can refuse a
 * component or stop the walk by name, while Tree supplies a fresh four-component layout.
 */
#include "ui/core/traverser.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/core/component_fixture.h"

namespace qm {
namespace {

using testing::make;
using testing::makeUI;
using Ptr = UIComponent::Ptr;
using Calls = std::vector<std::string>;

// Logs every call with the component's name and rectangle; answers from the given name sets.
class Recorder : public Traverser {
  public:
    // Looking up an unknown component adds it with an empty name. That name would match an empty
    // skip or stop string, so every component in the tree needs an entry here.
    std::map<const UIComponent*, std::string> names;
    std::string skip;
    std::string stopInPre;
    std::string stopInPost;
    Calls calls;

    // Logs before answering, so a refused component still appears in the list with its test call.
    bool test(const Ptr& c, const gfx::Rect& r) override {
        calls.push_back("test " + describe(c, r));
        return names[c.get()] != skip;
    }
    // True here means stop the whole walk, unlike in test, where true means go on into the
    // component.
    bool pre(const Ptr& c, const gfx::Rect& r) override {
        calls.push_back("pre " + describe(c, r));
        return names[c.get()] == stopInPre;
    }
    bool post(const Ptr& c, const gfx::Rect&) override {
        calls.push_back("post " + names[c.get()]);
        return names[c.get()] == stopInPost;
    }

  private:
    // Coordinates are cut to whole numbers for the log, which loses nothing as the layout uses
    // only whole ones.
    std::string describe(const Ptr& c, const gfx::Rect& r) {
        return names[c.get()] + " " + std::to_string(int(r.left)) + "," + std::to_string(int(r.top)) + "," +
               std::to_string(int(r.width())) + "," + std::to_string(int(r.height()));
    }
};

// root (100 x 100) holding a (at 10, 20, 30 x 30) holding b (at 1, 2, 5 x 5); c (at 50, 50, 8 x 8).
struct Tree {
    boost::shared_ptr<UI> ui = makeUI();
    Ptr a = make();
    Ptr b = make();
    Ptr c = make();
    Recorder recorder;

    Tree() {
        // The order of adding matters: a comes before c among the root's children, and the forward
        // and reverse lists rely on it.
        ui->root()->addChild(a);
        a->addChild(b);
        ui->root()->addChild(c);
        a->setPosition(10, 20);
        a->setFixedSize(30, 30);
        b->setPosition(1, 2);
        b->setFixedSize(5, 5);
        c->setPosition(50, 50);
        c->setFixedSize(8, 8);
        // Transforms do not enter traversal rectangles.
        a->setTransform(gfx::Matrix::scale(4, 4));
        // The keys are raw pointers, valid because this struct keeps the components alive as long
        // as the recorder.
        recorder.names = {{ui->root().get(), "root"}, {a.get(), "a"}, {b.get(), "b"}, {c.get(), "c"}};
    }
};

TEST(Traverse, VisitsPreChildrenPostWithSummedPositions) {
    Tree t;
    // The root's own position and the origin are not counted.
    t.ui->root()->setPosition(7, 7);
    // False means the walk reached its end. The position of b is summed with that of its parent:
    // 10 + 1 and 20 + 2 give 11,22.
    EXPECT_FALSE(traverse({300, 300}, t.ui->root(), t.recorder, false));
    EXPECT_EQ(t.recorder.calls,
              (Calls{"test root 0,0,100,100", "pre root 0,0,100,100", "test a 10,20,30,30",
                     "pre a 10,20,30,30", "test b 11,22,5,5", "pre b 11,22,5,5", "post b", "post a",
                     "test c 50,50,8,8", "pre c 50,50,8,8", "post c", "post root"}));
}

// Only the order of siblings turns round; pre still comes before a component's children and post
// after them.
TEST(Traverse, ReverseWalksChildrenBackToFront) {
    Tree t;
    traverse({0, 0}, t.ui->root(), t.recorder, true);
    EXPECT_EQ(t.recorder.calls,
              (Calls{"test root 0,0,100,100", "pre root 0,0,100,100", "test c 50,50,8,8", "pre c 50,50,8,8",
                     "post c", "test a 10,20,30,30", "pre a 10,20,30,30", "test b 11,22,5,5",
                     "pre b 11,22,5,5", "post b", "post a", "post root"}));
}

// Refusing a drops its pre and post and all of b, but c is still visited and the result is false.
// A stop ends everything at once: when pre stops at a, neither a nor the root gets its post call.
TEST(Traverse, AFailedTestSkipsTheSubtreeAndTrueEndsTheWalk) {
    const struct {
        const char* skip;
        const char* stopInPre;
        const char* stopInPost;
        bool result;
        Calls calls;
    } cases[] = {
        {"a",
         "",
         "",
         false,
         {"test root 0,0,100,100", "pre root 0,0,100,100", "test a 10,20,30,30", "test c 50,50,8,8",
          "pre c 50,50,8,8", "post c", "post root"}},
        {"",
         "a",
         "",
         true,
         {"test root 0,0,100,100", "pre root 0,0,100,100", "test a 10,20,30,30", "pre a 10,20,30,30"}},
        {"",
         "",
         "b",
         true,
         {"test root 0,0,100,100", "pre root 0,0,100,100", "test a 10,20,30,30", "pre a 10,20,30,30",
          "test b 11,22,5,5", "pre b 11,22,5,5", "post b"}},
    };
    for (const auto& c : cases) {
        // A new tree for each row, so the call list starts empty.
        Tree t;
        t.recorder.skip = c.skip;
        t.recorder.stopInPre = c.stopInPre;
        t.recorder.stopInPost = c.stopInPost;
        EXPECT_EQ(traverse({0, 0}, t.ui->root(), t.recorder, false), c.result);
        EXPECT_EQ(t.recorder.calls, c.calls);
    }
}

// Starting below the root, the origin does count and so does the component's own position: 100 +
// 10 and 200 + 20 give 110,220 for a, and b adds 1 and 2 to that.
TEST(Traverse, ASubtreeStartsAtTheGivenOrigin) {
    Tree t;
    traverse({100, 200}, t.a, t.recorder, false);
    EXPECT_EQ(t.recorder.calls, (Calls{"test a 110,220,30,30", "pre a 110,220,30,30", "test b 111,222,5,5",
                                       "pre b 111,222,5,5", "post b", "post a"}));
}

}  // namespace
}  // namespace qm
