#include "Common/CommonUIKIT/AutoLayout.h"

void alignToSuperView(appkit::View* view) {
    if (!view) return;
    appkit::View* superview = view->superview();
    if (!superview) return;
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    using A = appkit::LayoutAttribute;
    std::vector<appkit::LayoutConstraint> edges;
    for (A a : {A::Top, A::Bottom, A::Leading, A::Trailing}) edges.push_back({view, a, superview, a, 1, 0});
    superview->addConstraints(edges);
}
