#include "processor/DiscreteValueEcho.h"

DiscreteValueEcho::DiscreteValueEcho (juce::AudioProcessor& processor)
{
    const auto& parameters = processor.getParameters();
    watched.assign ((size_t) parameters.size(), nullptr);
    pending = std::make_unique<std::atomic<bool>[]> ((size_t) parameters.size());

    for (auto* parameter : parameters)
    {
        const auto index = parameter->getParameterIndex();

        if (parameter->isDiscrete() && juce::isPositiveAndBelow (index, parameters.size()))
        {
            watched[(size_t) index] = parameter;
            parameter->addListener (this);
        }
    }
}

DiscreteValueEcho::~DiscreteValueEcho()
{
    cancelPendingUpdate();

    for (auto* parameter : watched)
        if (parameter != nullptr)
            parameter->removeListener (this);
}

void DiscreteValueEcho::parameterValueChanged (int parameterIndex, float newValue)
{
    if (! juce::isPositiveAndBelow (parameterIndex, (int) watched.size()))
        return;

    auto* parameter = watched[(size_t) parameterIndex];

    // The listeners hear the value as it was written; the parameter already holds it snapped.
    if (parameter == nullptr || parameter->getValue() == newValue)
        return;

    const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr || ! messageManager->isThisTheMessageThread())
        return;

    pending[(size_t) parameterIndex] = true;
    triggerAsyncUpdate();
}

void DiscreteValueEcho::handleAsyncUpdate()
{
    // The value sent is the one held now, which a later write or a state load may have changed.
    for (size_t i = 0; i < watched.size(); ++i)
        if (pending[i].exchange (false))
            watched[i]->sendValueChangedMessageToListeners (watched[i]->getValue());
}
