# The pop-up menu's card.
name
	FLOATING_MENU_POPUP
image_filename
	menu
image_path
	$HERE
border_left_gap
	10
border_right_gap
	10
border_top_gap
	8
border_bottom_gap
	12
y_spacing
	0
