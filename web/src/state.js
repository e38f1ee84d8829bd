// The page's state for the life of the document.
export const page = {
  currentState: null,
  currentViewKey: "dashboard",
  currentDashboard: null,
  sessionWarningShown: false,
};

export function hasDatabase() {
  return Boolean(page.currentState && page.currentState.database);
}

export function isAdmin() {
  return Boolean(page.currentState && page.currentState.role === "ADMIN");
}
