#pragma once

#include "editor/FerrinContent.h"
#include "kit/ScaledEditor.h"

#include <memory>

class FerrinProcessor;

/** The plug-in's editor: the kit's scaled frame with the product's content and accents. */
class FerrinEditor : public vek::vek_default::ScaledEditor
{
public:
    explicit FerrinEditor (FerrinProcessor& processor);
    ~FerrinEditor() override;

    void tick() override;
    void refreshTheme();

    FerrinContent* getFerrinContent() const noexcept { return content.get(); }

private:
    std::unique_ptr<FerrinContent> content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FerrinEditor)
};
