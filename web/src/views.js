// Hooks through which the views of the page join the frame: what happens when a view is entered
// or left, when the role changes, and whether a view holds pending work. A view that is not built
// yet has no hooks, and the frame then only shows its section.
const entryActions = new Map();
const leaveActions = new Map();
const stateListeners = [];
let pendingWorkCheck = () => false;

export function onViewEntry(key, action) {
  entryActions.set(key, action);
}

export function onViewLeave(key, action) {
  leaveActions.set(key, action);
}

export function onStateApplied(listener) {
  stateListeners.push(listener);
}

export function setInventoryPendingCheck(check) {
  pendingWorkCheck = check;
}

export function inventoryHasPendingWork() {
  return pendingWorkCheck();
}

export function runEntryAction(key) {
  const action = entryActions.get(key);
  if (action) action();
}

export function runLeaveAction(key) {
  const action = leaveActions.get(key);
  if (action) action();
}

export function notifyStateApplied(state, roleChanged) {
  for (const listener of stateListeners) listener(state, roleChanged);
}

const escapeHandlers = [];

// The document-level Escape key, outside dialogs: each view may clear its own form.
export function onGlobalEscape(handler) {
  escapeHandlers.push(handler);
}

export function runGlobalEscape(event) {
  for (const handler of escapeHandlers) if (handler(event)) return;
}

let inventoryDisposer = () => {};

// Disposes the counting component (when it is mounted) before its view is emptied.
export function setInventoryDisposer(disposer) {
  inventoryDisposer = disposer;
}

export function disposeInventory() {
  inventoryDisposer();
}
