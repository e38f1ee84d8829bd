// The colour theme: this computer's choice only, kept in local storage, never in the database.
const THEME_KEY = "sorvekDesktopTheme";
const darkQuery = window.matchMedia ? window.matchMedia("(prefers-color-scheme: dark)") : null;

export function storedTheme() {
  let value = null;
  try {
    value = window.localStorage.getItem(THEME_KEY);
  } catch {
    value = null;
  }
  return value === "light" || value === "dark" ? value : "system";
}

export function applyTheme(choice) {
  const effective = choice === "system" ? (darkQuery && darkQuery.matches ? "dark" : "light") : choice;
  document.documentElement.setAttribute("data-theme", effective);
  document.documentElement.style.colorScheme = effective;
}

export function storeTheme(choice) {
  try {
    window.localStorage.setItem(THEME_KEY, choice);
  } catch {
    // Storage refused: the choice still applies for this run.
  }
}

// Re-applies the system theme when the operating system's preference changes.
export function followSystemTheme() {
  if (!darkQuery) return;
  darkQuery.addEventListener("change", () => {
    if (storedTheme() === "system") applyTheme("system");
  });
}
