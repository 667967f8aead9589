// The designer interface that component and property editors talk to: the form being designed
// (its root component) and the "form was modified" notification.
#pragma once

class TComponent;

class IDesigner {
 public:
  virtual ~IDesigner() = default;
  // The form or module being designed: the owner of the components on it.
  virtual TComponent* GetRoot() const = 0;
  // Tells the host that the designed form changed and must be saved.
  virtual void Modified() = 0;
};

// The attributes a property editor reports to the property inspector.
enum TPropertyAttribute : unsigned {
  paValueList = 1u << 0,      // offers a list of values (GetValues)
  paSubProperties = 1u << 1,  // unfolds into the sub-object's properties (GetProperties)
  paDialog = 1u << 2,         // Edit opens a dialog (the inspector's ellipsis button)
  paMultiSelect = 1u << 3,    // stays shown when several objects are selected
  paAutoUpdate = 1u << 4,     // SetValue on every keystroke
  paSortList = 1u << 5,       // the inspector sorts the value list itself
  paReadOnly = 1u << 6,       // the value text cannot be edited
  paRevertable = 1u << 7,     // can be reverted to its inherited value
  paFullWidthName = 1u << 8,
  paVolatileSubProperties = 1u << 9,
  paNotNestable = 1u << 10,
};
using TPropertyAttributes = unsigned;
