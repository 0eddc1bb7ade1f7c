/*
 * Makes the owner the QObject parent, which deletes the component along with itself.
 */
#include "platform/classes.h"

TComponent::TComponent(TComponent* owner)
    : QObject(owner), owner_(owner)
{
}
